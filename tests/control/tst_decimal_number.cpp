// Numbers in decimal digits alone, as the socket's requests, kalventoctl's command line and the
// program's answers to it carry them: one reading for all of them.

#include "control/decimal_number.h"

#include <QTest>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

// Each row is read once as UTF-16 text and once as its UTF-8 bytes, and both readings must give
// the expected number.
class TestDecimalNumber : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bounded_data();
    void bounded();
};

void TestDecimalNumber::bounded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("number");  // -1: none

    QTest::newRow("zero") << u"0"_s << 0 << 600 << 0;
    QTest::newRow("the largest") << u"600"_s << 0 << 600 << 600;
    QTest::newRow("one past the largest") << u"601"_s << 0 << 600 << -1;
    QTest::newRow("one digit past the largest") << u"5"_s << 1 << 4 << -1;
    // Leading zeros leave the value unchanged: 005 is 5, which is still above 4.
    QTest::newRow("zeros, then past the largest") << u"005"_s << 1 << 4 << -1;
    QTest::newRow("below the smallest") << u"0"_s << 1 << 4 << -1;
    QTest::newRow("leading zeros") << u"0004"_s << 1 << 4 << 4;
    // Twelve characters long, yet expected to read as 4: the zeros before the digits count against
    // no length limit.
    QTest::newRow("leading zeros past nine digits") << u"000000000004"_s << 1 << 4 << 4;
    // 4294967297 is 2^32 + 1, so a reading that wraps at 32 bits would give 1, which lies inside
    // the range and would pass.
    QTest::newRow("past int, not wrapped round") << u"4294967297"_s << 0 << std::numeric_limits<int>::max() << -1;
    QTest::newRow("int's largest") << u"2147483647"_s << 0 << std::numeric_limits<int>::max()
                                   << std::numeric_limits<int>::max();
    QTest::newRow("empty") << QString() << 0 << 600 << -1;
    QTest::newRow("sign") << u"+5"_s << 0 << 600 << -1;
    QTest::newRow("minus") << u"-5"_s << -10 << 600 << -1;
    QTest::newRow("space before") << u" 5"_s << 0 << 600 << -1;
    QTest::newRow("space after") << u"5 "_s << 0 << 600 << -1;
    QTest::newRow("a letter after digits") << u"5x"_s << 0 << 600 << -1;
    QTest::newRow("a letter between digits") << u"5x5"_s << 0 << 600 << -1;
    QTest::newRow("hexadecimal") << u"0x5"_s << 0 << 600 << -1;
    // QChar::isDigit() accepts this character and the next one, yet both rows expect nothing; in
    // UTF-8 each becomes several bytes, none of them an ASCII digit.
    QTest::newRow("Arabic-Indic digit") << u"\u0665"_s << 0 << 600 << -1;
    QTest::newRow("full-width digit") << u"\uFF15"_s << 0 << 600 << -1;
}

void TestDecimalNumber::bounded()
{
    QFETCH(QString, text);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, number);
    const std::optional<int> expected = number < 0 ? std::nullopt : std::optional<int>(number);

    QCOMPARE(DecimalNumber::bounded(QStringView(text), min, max), expected);
    // The bytes' reading, as kalventoctl reads the program's answers, agrees.
    const QByteArray bytes = text.toUtf8();
    // The byte reading takes qint64 bounds. Narrowing its result back to int is exact here, since
    // no row's max is above int's largest.
    const auto fromBytes = DecimalNumber::bounded(QByteArrayView(bytes), qint64(min), qint64(max));
    QCOMPARE(fromBytes ? std::optional<int>(int(*fromBytes)) : std::nullopt, expected);
    // isDigits must agree between text and bytes even where the value falls outside the bounds, as
    // with "601".
    QCOMPARE(DecimalNumber::isDigits(QStringView(text)), DecimalNumber::isDigits(QByteArrayView(bytes)));
}

// No application object is created, since the reading needs no event loop.
QTEST_APPLESS_MAIN(TestDecimalNumber)
#include "tst_decimal_number.moc"
