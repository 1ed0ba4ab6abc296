// The rule by which a value text of the settings file becomes an integer.

#include "app/ini_integer.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

// Each row of parse_data gives a value text and the int it must parse to, or fallback when the
// text must be rejected; parse checks one row per run.
class TestIniInteger : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void defaultIsTheCallersOwn();
};

// No text in the table parses to this, so a row that expects it expects the default.
constexpr int fallback = 4242;

void TestIniInteger::parse_data()
{
    // These column names must match the names QFETCH looks up in parse.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    // Rows check that both ends of int's range parse exactly.
    constexpr int intMin = std::numeric_limits<int>::min();
    constexpr int intMax = std::numeric_limits<int>::max();

    // Decimal
    QTest::newRow("zero") << u"0"_s << 0;
    // Zero parses with extra zeros and with either sign.
    QTest::newRow("double zero") << u"00"_s << 0;
    QTest::newRow("minus zero") << u"-0"_s << 0;
    QTest::newRow("plus zero") << u"+0"_s << 0;
    QTest::newRow("plain") << u"1"_s << 1;
    QTest::newRow("plus sign") << u"+2"_s << 2;
    QTest::newRow("minus one") << u"-1"_s << -1;
    QTest::newRow("negative position") << u"-200"_s << -200;
    QTest::newRow("leading zeros") << u"007"_s << 7;
    QTest::newRow("more leading zeros than int digits") << u"0000000000000000000042"_s << 42;
    QTest::newRow("leading spaces") << u"   5"_s << 5;
    // Spaces may come before the sign, and the most negative int must parse even though its
    // magnitude, 2147483648, is one more than int's maximum.
    QTest::newRow("leading spaces before sign") << u"  -2147483648"_s << intMin;
    QTest::newRow("int max") << u"2147483647"_s << intMax;
    // A decimal text outside int's range is rejected, not clamped.
    QTest::newRow("one beyond int max") << u"2147483648"_s << fallback;
    QTest::newRow("one below int min") << u"-2147483649"_s << fallback;
    QTest::newRow("beyond 64 bits") << u"99999999999999999999999"_s << fallback;
    // 4294967297 is 2^32 + 1; cut to 32 bits it would read as 1, so this row checks that the range
    // test is made on the full value.
    QTest::newRow("wraps to a small 32-bit value") << u"4294967297"_s << fallback;

    // Hexadecimal
    QTest::newRow("0x prefix") << u"0x3"_s << 3;
    // The prefixes 0x, 0X, $, x and X all mark hexadecimal, and its digits may be of either case.
    QTest::newRow("0X prefix") << u"0X10"_s << 16;
    QTest::newRow("dollar prefix") << u"$4"_s << 4;
    QTest::newRow("x prefix") << u"x1F"_s << 31;
    QTest::newRow("X prefix, lower-case digits") << u"X1f"_s << 31;
    QTest::newRow("mixed-case digits") << u"$aBcD"_s << 0xABCD;
    QTest::newRow("0x zero") << u"0x0"_s << 0;
    QTest::newRow("dollar zero") << u"$0"_s << 0;
    QTest::newRow("leading spaces before prefix") << u"  $a"_s << 10;
    // Hexadecimal fills all 32 bits as two's complement, so $FFFFFFFF is -1 and 0x80000000 is
    // int's minimum.
    QTest::newRow("eight F is minus one") << u"$FFFFFFFF"_s << -1;
    QTest::newRow("sign bit alone") << u"0x80000000"_s << intMin;
    QTest::newRow("largest positive") << u"$7FFFFFFF"_s << intMax;
    // The limit is on significant digits, not on length: nine digits with leading zeros still fit,
    // but nine significant ones do not.
    QTest::newRow("nine significant digits") << u"$100000000"_s << fallback;
    QTest::newRow("nine digits, one significant") << u"$000000001"_s << 1;
    QTest::newRow("many leading zeros, eight significant") << u"0x0000000000FFFFFFFF"_s << -1;

    // Everything else
    QTest::newRow("letters") << u"abc"_s << fallback;
    QTest::newRow("empty") << QString() << fallback;
    QTest::newRow("spaces only") << u"   "_s << fallback;
    QTest::newRow("plus alone") << u"+"_s << fallback;
    QTest::newRow("minus alone") << u"-"_s << fallback;
    QTest::newRow("dollar alone") << u"$"_s << fallback;
    QTest::newRow("x alone") << u"x"_s << fallback;
    QTest::newRow("X alone") << u"X"_s << fallback;
    QTest::newRow("0x alone") << u"0x"_s << fallback;
    QTest::newRow("0X alone") << u"0X"_s << fallback;
    // A sign may not come with a hexadecimal prefix, before or after it.
    QTest::newRow("minus before hexadecimal") << u"-$1"_s << fallback;
    QTest::newRow("plus before hexadecimal") << u"+0x1"_s << fallback;
    QTest::newRow("sign after prefix") << u"0x-1"_s << fallback;
    QTest::newRow("space after prefix") << u"$ 1"_s << fallback;
    QTest::newRow("space after sign") << u"- 1"_s << fallback;
    QTest::newRow("two signs") << u"+-1"_s << fallback;
    // Only leading ASCII spaces are skipped; a trailing space rejects the text, and so does a tab
    // anywhere.
    QTest::newRow("trailing space") << u"1 "_s << fallback;
    QTest::newRow("trailing space after hexadecimal") << u"$1 "_s << fallback;
    QTest::newRow("leading tab") << u"\t1"_s << fallback;
    QTest::newRow("trailing tab") << u"1\t"_s << fallback;
    QTest::newRow("decimal point") << u"1.0"_s << fallback;
    QTest::newRow("exponent") << u"1e3"_s << fallback;
    QTest::newRow("thousands separator") << u"1,000"_s << fallback;
    QTest::newRow("trailing sign") << u"1-"_s << fallback;
    QTest::newRow("binary prefix") << u"0b1"_s << fallback;
    QTest::newRow("hexadecimal digit without prefix") << u"1F"_s << fallback;
    QTest::newRow("non-hexadecimal letter") << u"0x1g"_s << fallback;
    // Only ASCII digits and the ASCII space count; other Unicode spaces and digits reject the
    // text.
    QTest::newRow("no-break space before digits") << u"\u00A01"_s << fallback;
    QTest::newRow("Arabic-Indic digit") << u"\u0663"_s << fallback;
    QTest::newRow("full-width digit") << u"\uFF11"_s << fallback;
}

void TestIniInteger::parse()
{
    QFETCH(QString, text);
    QFETCH(int, expected);

    // The same fallback is passed as the default on every row.
    QCOMPARE(parseIniInteger(text, fallback), expected);
}

void TestIniInteger::defaultIsTheCallersOwn()
{
    // Two different defaults show that a rejected text returns the value passed in, not a fixed
    // one.
    QCOMPARE(parseIniInteger(u"abc", 60), 60);
    QCOMPARE(parseIniInteger(u"abc", -1), -1);
}

// No application object is made, since the parser is called without one.
QTEST_APPLESS_MAIN(TestIniInteger)

#include "tst_ini_integer.moc"
