/*
 * Reads unsigned decimal numbers strictly, one digit at a time, so that a long run of digits is
 * refused before it can overflow the type.
 */
#include "control/decimal_number.h"

#include <algorithm>

namespace {

// Adds a digit to a number being read, unless the result would pass max (max >= 0).
template <typename Number>
bool appendDigit(Number &value, int digit, Number max)
{
    // value * 10 + digit <= max holds exactly when value <= (max - digit) / 10. With max 255 and
    // value 25, digit 6 gives 25 > 24 and is refused, while digit 5 gives 255. The first test
    // keeps max - digit from going negative.
    if (digit > max || value > (max - digit) / 10)
        return false;
    value = value * 10 + digit;
    return true;
}

} // namespace

bool DecimalNumber::isDigits(QStringView text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool DecimalNumber::isDigits(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> DecimalNumber::bounded(QStringView text, int min, int max)
{
    if (!isDigits(text) || max < 0)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (!appendDigit(value, c.unicode() - u'0', max))
            return std::nullopt;
    }
    // Only the upper bound is checked while reading; the lower one is checked last. Leading zeros
    // cost nothing, so "007" gives 7.
    return value >= min ? std::optional<int>(value) : std::nullopt;
}

std::optional<qint64> DecimalNumber::bounded(QByteArrayView text, qint64 min, qint64 max)
{
    if (!isDigits(text) || max < 0)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (!appendDigit(value, c - '0', max))
            return std::nullopt;
    }
    return value >= min ? std::optional<qint64>(value) : std::nullopt;
}
