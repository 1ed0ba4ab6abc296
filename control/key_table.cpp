/*
 * Holds the handset's 30 keys in one constant table in key-area order and turns the text of a
 * request into a key. It matches a name first, ignoring ASCII letter case, and then reads the text
 * as a key code in decimal or hexadecimal. Every HandsetKey handed out is a reference into that
 * table, and repeatsWhenHeld relies on this.
 */
#include "control/key_table.h"

#include "control/ascii_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// In key-area order: the area, the name, the code its frame carries and the legend.
constexpr std::array<HandsetKey, 30> Keys{{
    {1, u"KEY_1", 0x01, u"1"},
    {2, u"KEY_2", 0x02, u"2"},
    {3, u"KEY_3", 0x03, u"3"},
    {4, u"KEY_4", 0x04, u"4"},
    {5, u"KEY_5", 0x05, u"5"},
    {6, u"KEY_6", 0x06, u"6"},
    {7, u"KEY_7", 0x07, u"7"},
    {8, u"KEY_8", 0x08, u"8"},
    {9, u"KEY_9", 0x09, u"9"},
    {10, u"KEY_0", 0x00, u"0"},
    {11, u"KEY_INFO", 0x0F, u"INFO"},
    {12, u"KEY_PROGRAM", 0x10, u"PROGR"},
    {13, u"KEY_OK", 0x1D, u"OK"},
    {14, u"KEY_UP", 0x19, u"Up"},
    {15, u"KEY_DOWN", 0x1A, u"Down"},
    {16, u"KEY_LEFT", 0x1B, u"Left"},
    {17, u"KEY_RIGHT", 0x1C, u"Right"},
    {18, u"KEY_EXIT", 0x11, u"Cross"},
    {19, u"KEY_GOTO", 0x12, u"Dot and arrow"},
    {20, u"KEY_SETUP", 0x15, u"SERW"},
    {21, u"KEY_MENU", 0x13, u"MENU"},
    {22, u"KEY_KPPLUS", 0x14, u"Plus"},
    {23, u"KEY_A", 0x0A, u"A"},
    {24, u"KEY_B", 0x0B, u"B"},
    {25, u"KEY_C", 0x0C, u"C"},
    {26, u"KEY_D", 0x0D, u"D"},
    {27, u"KEY_E", 0x0E, u"E"},
    {28, u"KEY_MUTE", 0x17, u"Mute"},
    {29, u"KEY_TV", std::nullopt, u"TV/SAT"},
    {30, u"KEY_POWER", 0x18, u"Power"},
}};

constexpr bool areasInOrder()
{
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        if (Keys[i].area != int(i) + 1)
            return false;
    }
    return true;
}
// byArea indexes the table by area - 1, so the build stops if an entry is moved or left out.
static_assert(areasInOrder(), "byArea looks a key up by its place in the table");

constexpr int PowerKeyArea = 30;  // KEY_POWER

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isDecimalDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

template <typename Predicate>
bool allOf(QStringView text, Predicate predicate)
{
    // Empty text is no number, so "0x" alone is refused.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), predicate);
}

// The number text gives as a key code, by the rules of KeyTable::find; none when it is no number.
std::optional<qulonglong> codeNumber(QStringView text)
{
    int base = 0;
    QStringView digits = text;
    // Examples: "0x1D" and "1d" are hex 29 and "29" is decimal 29, and each names KEY_OK.
    // "0000000000000029" has 16 digits, so it is read as hex 41, which no key sends.
    if (text.startsWith(u"0x") || text.startsWith(u"0X")) {
        base = 16;
        digits = text.sliced(2);
        if (!allOf(digits, isHexDigit))
            return std::nullopt;
    } else if (allOf(text, isDecimalDigit)) {
        // The key list shows each code as 16 hexadecimal digits; copied from there, they are hex.
        base = text.size() == 16 ? 16 : 10;
    } else if (allOf(text, isHexDigit)) {
        base = 16;
    } else {
        return std::nullopt;
    }
    bool ok = false;
    // digits is all of the text unless it began with 0x.
    const qulonglong value = digits.toULongLong(&ok, base);
    // Too many digits for 64 bits is still a number, only one no key sends.
    return ok ? value : std::numeric_limits<qulonglong>::max();
}

const HandsetKey *keySending(qulonglong code)
{
    const auto found = std::find_if(Keys.begin(), Keys.end(), [code](const HandsetKey &key) {
        // A key without a code (KEY_TV) never matches any number.
        return key.code && *key.code == code;
    });
    return found != Keys.end() ? &*found : nullptr;
}

} // namespace

namespace KeyTable {

std::span<const HandsetKey> keys()
{
    return Keys;
}

const HandsetKey &byArea(int area)
{
    Q_ASSERT(area >= 1 && area <= int(Keys.size()));
    return Keys[std::size_t(area - 1)];
}

Lookup find(QStringView text)
{
    for (const HandsetKey &key : Keys) {
        if (AsciiText::equalsIgnoringCase(text, key.name))
            return {&key, {}};
    }
    // Text that is no name but is a number is looked up by code: "a" is hex 10, KEY_A's code 0x0A.
    if (const auto code = codeNumber(text)) {
        if (const HandsetKey *key = keySending(*code))
            return {key, {}};
        // Here the text holds only digits and perhaps a leading 0x, so it is quoted without
        // escaping.
        return {nullptr, u"No key sends the code %1"_s.arg(text)};
    }
    // Escaped because unknown text may carry the request's control bytes.
    return {nullptr, u"Unknown key \"%1\""_s.arg(AsciiText::escapedControls(text))};
}

Lookup findSending(QStringView text)
{
    Lookup found = find(text);
    if (found.key && !found.key->code)
        return {nullptr, u"%1 (%2) sends nothing"_s.arg(found.key->name, found.key->legend)};
    return found;
}

const HandsetKey &powerKey()
{
    return byArea(PowerKeyArea);
}

bool repeatsWhenHeld(const HandsetKey &key)
{
    // Compares addresses, so key must be a reference into the table (from keys, byArea or find),
    // not a copy.
    return &key != &powerKey();
}

QString listedCode(quint8 code)
{
    // Field width 16, base 16, padded with '0': 0x1D becomes "000000000000001d".
    return u"%1"_s.arg(code, 16, 16, QChar(u'0'));
}

} // namespace KeyTable
