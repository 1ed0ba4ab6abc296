/*
 * Reads the settings file's integer text: leading spaces are skipped, a "$", "x", "X", "0x" or
 * "0X" prefix selects hexadecimal, anything else is read as decimal, and any rejection gives the
 * caller's default. The digit helpers return nullopt for every character outside their set, so a
 * single stray character anywhere rejects the whole text.
 */
#include "app/ini_integer.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Only ASCII digits count: QChar::isDigit() would also take Arabic-Indic or full-width digits.
std::optional<int> decimalDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    return std::nullopt;
}

std::optional<int> hexDigit(QChar c)
{
    if (const auto digit = decimalDigit(c))
        return digit;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return std::nullopt;
}

std::optional<int> parseHexadecimal(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    std::uint32_t value = 0;
    int significantDigits = 0;
    for (const QChar c : digits) {
        const auto digit = hexDigit(c);
        if (!digit)
            return std::nullopt;
        // Leading zeros are not counted: "$000000001" has one significant digit and gives 1. Nine
        // significant digits are rejected before a shift could push bits out of the 32.
        if (value != 0 || *digit != 0)
            ++significantDigits;
        if (significantDigits > 8)
            return std::nullopt;
        value = value << 4 | std::uint32_t(*digit);
    }
    // The 32 bits are the value's two's complement: "$FFFFFFFF" is -1.
    return static_cast<std::int32_t>(value);
}

std::optional<int> parseDecimal(QStringView text)
{
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // One more than INT_MAX, so that INT_MIN fits; stopping there also keeps any number of digits
    // from overflowing the accumulator.
    constexpr std::int64_t magnitudeLimit = std::int64_t(std::numeric_limits<int>::max()) + 1;
    std::int64_t magnitude = 0;
    for (const QChar c : text) {
        const auto digit = decimalDigit(c);
        if (!digit)
            return std::nullopt;
        magnitude = magnitude * 10 + *digit;
        // Checked after every digit, so that a long run of digits stops at the first one past the
        // limit.
        if (magnitude > magnitudeLimit)
            return std::nullopt;
    }
    if (negative)
        return int(-magnitude);
    // "2147483648" reaches the limit and is one past INT_MAX, so it is refused; "-2147483648" is
    // negated above and gives INT_MIN.
    if (magnitude == magnitudeLimit)
        return std::nullopt;
    return int(magnitude);
}

} // namespace

int parseIniInteger(QStringView text, int defaultValue)
{
    qsizetype start = 0;
    // Only spaces are skipped: a leading tab reaches the parsers and is rejected.
    while (start < text.size() && text[start] == u' ')
        ++start;
    const QStringView number = text.sliced(start);

    std::optional<int> value;
    // "-$1" takes the decimal branch, which rejects '$', so a hexadecimal number never carries a
    // sign.
    if (number.startsWith(u'$') || number.startsWith(u'x') || number.startsWith(u'X'))
        value = parseHexadecimal(number.sliced(1));
    else if (number.startsWith(u"0x") || number.startsWith(u"0X"))
        value = parseHexadecimal(number.sliced(2));
    else
        value = parseDecimal(number);
    return value.value_or(defaultValue);
}
