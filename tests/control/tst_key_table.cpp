// Every key by its name and by the codes a request may give for it.

#include "control/key_table.h"

#include <QTest>

#include <set>

using namespace Qt::StringLiterals;

class KeyTableTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyKeyAreaHasOneName();
    void findKey_data();
    void findKey();
};

// Walks KeyTable::keys() in table order and checks that each key's area is one more than the
// previous key's, starting at 1, that each name starts with KEY_ and is unique, that each legend
// is non-empty, and that each code a key has is unique.
void KeyTableTest::everyKeyAreaHasOneName()
{
    std::set<QString> names;
    std::set<int> codes;
    int area = 0;
    for (const HandsetKey &key : KeyTable::keys()) {
        QCOMPARE(key.area, ++area);
        QVERIFY2(key.name.startsWith(u"KEY_"), qPrintable(key.name.toString()));
        QVERIFY(names.insert(key.name.toString()).second);
        QVERIFY(!key.legend.isEmpty());
        if (key.code)
            QVERIFY(codes.insert(*key.code).second);
    }
    // The last area counted is 30, so the table holds thirty keys with areas 1 to 30.
    QCOMPARE(area, 30);
    // Every code from 0 to 29 but 22, once each; TV/SAT alone sends nothing.
    QCOMPARE(codes.size(), size_t(29));
    QCOMPARE(*codes.rbegin(), 29);
    QVERIFY(!codes.contains(22));
    // byArea takes the area as counted above, so 29 is the key whose code is empty.
    QVERIFY(!KeyTable::byArea(29).code);
}

void KeyTableTest::findKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");      // empty: refused
    QTest::addColumn<QString>("failure");   // with findSending

    QTest::newRow("name") << u"KEY_OK"_s << u"KEY_OK"_s << QString();
    QTest::newRow("name in small letters") << u"key_power"_s << u"KEY_POWER"_s << QString();
    QTest::newRow("0x and hex digits") << u"0x1D"_s << u"KEY_OK"_s << QString();
    QTest::newRow("0X and small hex digits") << u"0X1d"_s << u"KEY_OK"_s << QString();
    QTest::newRow("bare hex as irsend lists it") << u"1d"_s << u"KEY_OK"_s << QString();
    QTest::newRow("sixteen digits as LIST shows") << u"000000000000001d"_s << u"KEY_OK"_s << QString();
    // A sixteen-digit text is read as hex even with no letters in it: 0x10 is 16, KEY_PROGRAM, not
    // decimal 10.
    QTest::newRow("sixteen decimal digits are hex") << u"0000000000000010"_s << u"KEY_PROGRAM"_s << QString();
    // Decimal 29 is 0x1D, so it finds the same key as the hex rows above.
    QTest::newRow("decimal") << u"29"_s << u"KEY_OK"_s << QString();
    // Short texts of digits alone are decimal and those with hex letters are hex, so "10" and "0a"
    // both give 10.
    QTest::newRow("decimal 10 is KEY_A") << u"10"_s << u"KEY_A"_s << QString();
    QTest::newRow("hex 0a is KEY_A") << u"0a"_s << u"KEY_A"_s << QString();
    QTest::newRow("zero is digit 0") << u"0"_s << u"KEY_0"_s << QString();
    // find gives KEY_TV by name, while findSending refuses it because it has no code.
    QTest::newRow("TV/SAT sends nothing") << u"KEY_TV"_s << u"KEY_TV"_s
                                          << u"KEY_TV (TV/SAT) sends nothing"_s;
    // 22 is the one code missing from the table, as everyKeyAreaHasOneName checks; 0x16 is the
    // same 22 in hex.
    QTest::newRow("code no key sends") << u"22"_s << QString() << u"No key sends the code 22"_s;
    QTest::newRow("hex code no key sends") << u"0x16"_s << QString() << u"No key sends the code 0x16"_s;
    QTest::newRow("hex code beyond the table") << u"0x99"_s << QString() << u"No key sends the code 0x99"_s;
    // 285 minus 256 is 29, KEY_OK's code, so a lookup that kept only the low byte would wrongly
    // find KEY_OK.
    QTest::newRow("beyond a byte") << u"285"_s << QString() << u"No key sends the code 285"_s;
    QTest::newRow("beyond 64 bits") << u"99999999999999999999999"_s << QString()
                                    << u"No key sends the code 99999999999999999999999"_s;
    QTest::newRow("unknown name") << u"KEY_PLAY"_s << QString() << u"Unknown key \"KEY_PLAY\""_s;
    QTest::newRow("prefix without digits") << u"0x"_s << QString() << u"Unknown key \"0x\""_s;
    QTest::newRow("sign") << u"-1"_s << QString() << u"Unknown key \"-1\""_s;
    QTest::newRow("name and more") << u"KEY_OK2"_s << QString() << u"Unknown key \"KEY_OK2\""_s;
    // Words kalventoctl refuses to send, named in its refusal as the program would name them.
    QTest::newRow("two names in one word") << u"KEY_OK KEY_5"_s << QString() << u"Unknown key \"KEY_OK KEY_5\""_s;
    // The refusal shows the line break as \x0a, so the message stays on one line.
    QTest::newRow("a line break, shown escaped") << u"KEY_OK\nPORT SELECT 2"_s << QString()
                                                 << u"Unknown key \"KEY_OK\\x0aPORT SELECT 2\""_s;
    QTest::newRow("empty") << QString() << QString() << u"Unknown key \"\""_s;
}

void KeyTableTest::findKey()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, failure);

    const KeyTable::Lookup found = KeyTable::find(text);
    // A null key counts as an empty name, which matches the refused rows.
    QCOMPARE(found.key ? found.key->name.toString() : QString(), name);

    const KeyTable::Lookup sending = KeyTable::findSending(text);
    QCOMPARE(sending.failure, failure);
    // findSending gives a key exactly when its failure text is empty.
    QCOMPARE(sending.key != nullptr, failure.isEmpty());
}

QTEST_GUILESS_MAIN(KeyTableTest)
#include "tst_key_table.moc"
