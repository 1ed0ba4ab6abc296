// The device's reply lines: cut into lines on the port's event thread and echoed in the
// visible console, none lost, none out of order, none mixed with the key echoes.

#include "client_run.h"
#include "control/remote_control_socket.h"
#include "link/com_port.h"
#include "link/reply_line_splitter.h"
#include "program_fixture.h"
#include "program_waits.h"
#include "pty_device.h"
#include "test_main.h"
#include "test_requirement.h"
#include "ui/form1.h"
#include "ui/console_view.h"
#include "ui/form2.h"

#include <QAction>


using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

QList<QByteArray> split(const QList<QByteArray> &chunks)
{
    ReplyLineSplitter splitter;
    QList<QByteArray> lines;
    for (const QByteArray &chunk : chunks)
        splitter.feed(chunk, [&](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

QStringList consoleLines()
{
    QStringList lines = Form2->RichEdit1->toPlainText().split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();  // after the line break that ends the last line
    return lines;
}

} // namespace

class ReplyLinesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitting_data();
    void splitting();
    void noLineLongerThanTheCap_data();
    void noLineLongerThanTheCap();

    void init();
    void cleanup();
    void echoedInTheConsole_data();
    void echoedInTheConsole();
    void burstArrivesWholeAndInOrder();
    void repliesInterleaveWithKeyEchoesAsWholeLines();
    void linesWhileTheConsoleIsHiddenAreDropped();

private:
    PtyDevice m_device;
};

void ReplyLinesTest::splitting_data()
{
    using Chunks = QList<QByteArray>;
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<Chunks>("lines");
    const QByteArray longText(5000, 'x');
    const QByteArray maxText(ReplyLineSplitter::MaxLineLength, 'y');

    QTest::newRow("CR LF") << Chunks{"AB\r\n"} << Chunks{"AB"};
    QTest::newRow("empty line") << Chunks{"\r\n"} << Chunks{""};
    QTest::newRow("LF alone") << Chunks{"AB\n"} << Chunks{"AB"};
    QTest::newRow("empty LF lines") << Chunks{"\n\n"} << Chunks{"", ""};
    QTest::newRow("two lines in one read") << Chunks{"A\r\nB\r\n"} << Chunks{"A", "B"};
    QTest::newRow("no line end yet") << Chunks{"AB"} << Chunks{};
    QTest::newRow("rest waits for its end") << Chunks{"A\r\nB", "C\r\n"} << Chunks{"A", "BC"};
    QTest::newRow("split between CR and LF") << Chunks{"AB\r", "\n"} << Chunks{"AB"};
    QTest::newRow("byte by byte") << Chunks{"o", "n", "e", "\r", "\n", "t", "w", "o", "\n"} << Chunks{"one", "two"};
    QTest::newRow("zero byte kept") << Chunks{QByteArray("A\0B\r\n", 5)} << Chunks{QByteArray("A\0B", 3)};
    QTest::newRow("CR inside a line") << Chunks{"A\rB\r\n"} << Chunks{"A\rB"};
    QTest::newRow("all 8-bit values") << Chunks{"\x80\xff\xe9\r\n"} << Chunks{"\x80\xff\xe9"};
    QTest::newRow("too long without an end") << Chunks{longText} << Chunks{longText.first(4096)};
    QTest::newRow("too long, then its end") << Chunks{longText, "\r\n"} << Chunks{longText.first(4096), longText.sliced(4096)};
    QTest::newRow("longest piece ends just before CR LF") << Chunks{maxText + "\r", "\n", "next\r\n"}
                                                          << Chunks{maxText, "next"};
}

void ReplyLinesTest::splitting()
{
    using Chunks = QList<QByteArray>;
    QFETCH(Chunks, chunks);
    QFETCH(Chunks, lines);
    QCOMPARE(split(chunks), lines);
}

void ReplyLinesTest::noLineLongerThanTheCap_data()
{
    QTest::addColumn<int>("length");  // of the line's text, which CR LF ends
    QTest::addColumn<int>("readSize");  // the reads it arrives in; the last holds its end
    QTest::addColumn<QList<int>>("pieces");  // the lengths of the lines passed on for it
    constexpr int cap = int(ReplyLineSplitter::MaxLineLength);
    const struct {
        const char *name;
        int length;
        QList<int> pieces;
    } lines[] = {
        {"cap - 1", cap - 1, {cap - 1}},
        {"cap", cap, {cap}},
        {"cap + 1", cap + 1, {cap, 1}},
        {"64 KiB", 64 * 1024, QList<int>(16, cap)},
        {"64 KiB - 1", 64 * 1024 - 1, QList<int>(15, cap) << cap - 1},
    };
    const struct {
        const char *name;
        int size;
    } reads[] = {{"one read", 1 << 20}, {"reads of 1000", 1000}, {"reads of cap - 1", cap - 1}};
    for (const auto &line : lines) {
        for (const auto &read : reads)
            QTest::addRow("%s, %s", line.name, read.name) << line.length << read.size << line.pieces;
    }
}

void ReplyLinesTest::noLineLongerThanTheCap()
{
    QFETCH(int, length);
    QFETCH(int, readSize);
    QFETCH(QList<int>, pieces);
    QByteArray text(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        text[i] = char('a' + i % 26);
    // A short line follows in the same read as the end: nothing of the long one is left over.
    const QByteArray bytes = text + "\r\nnext\r\n";
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < bytes.size(); at += readSize)
        chunks.append(bytes.mid(at, readSize));

    const QList<QByteArray> lines = split(chunks);

    QList<int> lengths;
    for (const QByteArray &line : lines)
        lengths.append(int(line.size()));
    QCOMPARE(lengths, pieces << 4);
    QCOMPARE(lines.join(), text + "next");
}

void ReplyLinesTest::init()
{
    QVERIFY(m_device.isValid());
    writeSettings(devicesSection({{1, m_device.portPath()}}));
    createForms();
    Form1->show();
}

void ReplyLinesTest::cleanup()
{
    destroyForms();
    removeSettings();
    m_device.receiveAvailable();
}

void ReplyLinesTest::echoedInTheConsole_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QStringList>("echoes");
    QTest::newRow("one line") << QList<QByteArray>{"AB\r\n"} << QStringList{u"<=AB"_s};
    QTest::newRow("empty line") << QList<QByteArray>{"\r\n"} << QStringList{u"<="_s};
    QTest::newRow("LF alone") << QList<QByteArray>{"AB\n"} << QStringList{u"<=AB"_s};
    QTest::newRow("two lines in one write") << QList<QByteArray>{"first\r\nsecond\r\n"}
                                            << QStringList{u"<=first"_s, u"<=second"_s};
    QTest::newRow("split across writes") << QList<QByteArray>{"sp", "li", "t\r", "\nnext", "\r\n"}
                                         << QStringList{u"<=split"_s, u"<=next"_s};
    // Control characters show as visible symbols, one per byte, and upset nothing after them.
    QTest::newRow("zero byte") << QList<QByteArray>{QByteArray("A\0B\r\nC\r\n", 8)}
                               << QStringList{u"<=A\u2400B"_s, u"<=C"_s};
    QTest::newRow("markup is text") << QList<QByteArray>{"<b>x</b> <img src=y> &amp;\r\n"}
                                    << QStringList{u"<=<b>x</b> <img src=y> &amp;"_s};
    // UTF-8 shows as its characters, also when a character is cut between reads; any other line
    // (legacy 8-bit text, binary) shows one character per byte.
    QTest::newRow("UTF-8 Polish") << QList<QByteArray>{"Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87\r\n"}
                                  << QStringList{u"<=Zażółć"_s};
    QTest::newRow("UTF-8 emoji") << QList<QByteArray>{"ok \xf0\x9f\x93\xba\r\n"}
                                 << QStringList{u"<=ok \U0001F4FA"_s};
    QTest::newRow("UTF-8 cut between reads") << QList<QByteArray>{"gr\xc3", "\xbc\xc3\x9f \xf0\x9f", "\x93\xba\r\n"}
                                             << QStringList{u"<=grüß \U0001F4FA"_s};
    // Lines are told to be ASCII eight bytes at a time: a UTF-8 character among them or after them.
    QTest::newRow("UTF-8 in a line's first eight bytes") << QList<QByteArray>{"\xc5\xbc" "abcdefghij\r\n"}
                                                      << QStringList{u"<=żabcdefghij"_s};
    QTest::newRow("UTF-8 after eight ASCII bytes") << QList<QByteArray>{"abcdefgh\xc5\xbc\r\n"}
                                                 << QStringList{u"<=abcdefghż"_s};
    QTest::newRow("Latin-1") << QList<QByteArray>{"caf\xe9\r\n"} << QStringList{u"<=café"_s};
    QTest::newRow("binary") << QList<QByteArray>{"\x80\xff\xc3\r\n"} << QStringList{u"<=\u2B1AÿÃ"_s};
    // Nothing breaks a line, or makes a line that poses as a key's echo: the line and paragraph
    // separators show as the symbol for newline, the C1 controls (NEL, CSI...) as a dotted
    // square, in UTF-8 as in one character per byte.
    QTest::newRow("line separator before an echo")
        << QList<QByteArray>{"ok\xe2\x80\xa8=>Keykode: 42\r\n"} << QStringList{u"<=ok\u2424=>Keykode: 42"_s};
    QTest::newRow("paragraph separator") << QList<QByteArray>{"a\xe2\x80\xa9" "b\r\n"} << QStringList{u"<=a\u2424b"_s};
    QTest::newRow("NEL and CSI in UTF-8") << QList<QByteArray>{"a\xc2\x85=>Keykode: 42 \xc2\x9b" "2J\r\n"}
                                          << QStringList{u"<=a\u2B1A=>Keykode: 42 \u2B1A2J"_s};
    QString everyC1Control;
    for (char16_t code = 0x80; code <= 0x9f; ++code)
        everyC1Control += QChar(code);
    QTest::newRow("every C1 control in UTF-8") << QList<QByteArray>{everyC1Control.toUtf8().append("\r\n")}
                                               << QStringList{u"<="_s + QString(32, QChar(u'\u2B1A'))};
    QTest::newRow("NEL as one byte") << QList<QByteArray>{"caf\xe9\x85=>Keykode: 42\r\n"}
                                     << QStringList{u"<=café\u2B1A=>Keykode: 42"_s};
    QTest::newRow("no longer C1") << QList<QByteArray>{"\xc2\xa0\xc2\xa9\r\n"} << QStringList{u"<=\u00A0©"_s};
    QTest::newRow("UTF-8 then Latin-1") << QList<QByteArray>{"\xc5\xbc\r\n\xc5\r\n"}
                                        << QStringList{u"<=ż"_s, u"<=Å"_s};
}

void ReplyLinesTest::echoedInTheConsole()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QStringList, echoes);
    Form2->ShowConsole();
    // A script that follows the lines gets them as the console shows them.
    KALVENTO_REQUIRE(missingTool(u"socat"_s, u"socat"_s).isEmpty(), missingTool(u"socat"_s, u"socat"_s));
    FollowingClient follower(RemoteControlSocket::path());
    QTRY_VERIFY_WITH_TIMEOUT(follower.isFollowing(), ProgramWaits::Client);

    for (const QByteArray &bytes : writes)
        QVERIFY(m_device.send(bytes));

    QTRY_COMPARE(consoleLines(), echoes);
    QList<QByteArray> records;
    for (const QString &echo : echoes)
        records.append("LINE " + echo.toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(follower.recordsWithoutTimes(), records, ProgramWaits::Client);
}

void ReplyLinesTest::burstArrivesWholeAndInOrder()
{
    Form2->ShowConsole();
    constexpr int count = 5000;
    QByteArray burst;
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        const QByteArray line = "line " + QByteArray::number(i) + " abcdefghijklmnopqrstuvwxyz";
        burst += line + "\r\n";
        expected.append(u"<="_s + QString::fromLatin1(line));
    }

    QVERIFY(m_device.send(burst));

    QTRY_COMPARE_WITH_TIMEOUT(consoleLines().size(), count, 20000);
    QCOMPARE(consoleLines(), expected);
}

void ReplyLinesTest::repliesInterleaveWithKeyEchoesAsWholeLines()
{
    Form2->ShowConsole();
    QByteArray replies;
    for (int i = 0; i < 200; ++i)
        replies += "reply " + QByteArray::number(i) + "\r\n";

    QVERIFY(m_device.send(replies));
    for (int i = 0; i < 20; ++i)
        Form1->CoolButton5Click();

    QTRY_COMPARE(consoleLines().size(), 220);
    QStringList replyEchoes;
    QStringList keyEchoes;
    for (const QString &line : consoleLines())
        (line.startsWith(u"<="_s) ? replyEchoes : keyEchoes).append(line);
    QCOMPARE(keyEchoes, QStringList(20, u"=>Keykode: 05"_s));
    QCOMPARE(replyEchoes.size(), 200);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(replyEchoes[i], u"<=reply %1"_s.arg(i));
}

void ReplyLinesTest::linesWhileTheConsoleIsHiddenAreDropped()
{
    // The console was shown once and hidden again, so that its text area exists and could take
    // lines; the port is closed (the program left the line raw), so the lines wait at the device.
    Form2->ShowConsole();
    Form2->CloseConsole();
    Form1->open1->trigger();
    QVERIFY(!Form1->ComPort1->ComIsOpen());
    const QByteArray unseen = "unseen 1\r\nunseen 2\r\n";
    QVERIFY(m_device.send(unseen));
    QTRY_COMPARE(m_device.slaveInputPending(), unseen.size());

    // Opened with the console hidden, the port reads them: they are gone from the device.
    Form1->open1->trigger();
    QVERIFY(Form1->ComPort1->ComIsOpen());
    QTRY_COMPARE(m_device.slaveInputPending(), 0);
    // Closing ends the event thread only after it has handed over everything it read.
    Form1->open1->trigger();
    QCoreApplication::sendPostedEvents();

    Form2->ShowConsole();
    QVERIFY(m_device.send("seen\r\n"));

    QTRY_COMPARE(consoleLines(), QStringList{u"<=seen"_s});
}

KALVENTO_TEST_MAIN(ReplyLinesTest)
#include "tst_reply_lines.moc"
