// The telnet session of an RFC 2217 port, byte for byte: what it offers, how it answers a
// server's negotiations (as ser2net sends them, and the ones a port refuses), what it makes of
// COM-PORT-OPTION answers, and the device's data among telnet's commands.

#include "link/telnet_session.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Telnet's command bytes: IAC (255) starts every command, SB and SE wrap a subnegotiation, and
// WILL, WONT, DO and DONT negotiate one option each.
enum : quint8 { SE = 240, SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254, IAC = 255 };
// Option codes as they go on the wire; 44 is RFC 2217's COM-PORT-OPTION.
enum : quint8 { Binary = 0, Echo = 1, SuppressGoAhead = 3, TerminalType = 24, ComPort = 44 };

// Takes ints so that values above 127, such as 0xff, can be written in a plain list; each value
// becomes one byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int value : values)
        result.append(char(value));
    return result;
}

using Event = TelnetSession::Event;

// An answer to a port command, raised with the code of the client's command it answers, not the
// server's code.
Event reply(quint8 command, const QByteArray &value)
{
    return {Event::ComPortReply, command, value};
}

// Acceptance and refusal of the port option carry neither a command nor a value.
const Event accepted{Event::ComPortAccepted, 0, {}};
const Event refused{Event::ComPortRefused, 0, {}};

} // namespace

class TestTelnetSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startOffersAndAsks();
    void serverBytes_data();
    void serverBytes();
    void portCommandsAndData_data();
    void portCommandsAndData();
};

// The session offers binary, suppress-go-ahead and the port option, and asks for the first two; it
// never asks the server for the port option.
void TestTelnetSession::startOffersAndAsks()
{
    TelnetSession session;
    QCOMPARE(session.start(), bytes({IAC, WILL, Binary, IAC, WILL, SuppressGoAhead, IAC, WILL, ComPort,
                                     IAC, DO, Binary, IAC, DO, SuppressGoAhead}));
}

void TestTelnetSession::serverBytes_data()
{
    // The input goes to take in one piece; data is the device's bytes left once telnet's commands
    // are removed and IAC IAC is made one 0xff.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<QList<Event>>("events");

    // What ser2net 4 sends as a connection opens: what was asked is agreed without another
    // answer, ECHO is refused once.
    QTest::newRow("ser2net's greeting")
        << bytes({IAC, WILL, SuppressGoAhead, IAC, DO, SuppressGoAhead, IAC, WILL, Echo, IAC, DONT, Echo,
                  IAC, DO, Binary, IAC, WILL, Binary, IAC, DO, ComPort})
        << QByteArray() << bytes({IAC, DONT, Echo}) << QList<Event>{accepted};
    // Each DO for an option the session never offered gets its own WONT, so two requests give two
    // refusals.
    QTest::newRow("option never offered, asked twice")
        << bytes({IAC, DO, TerminalType, IAC, DO, TerminalType}) << QByteArray()
        << bytes({IAC, WONT, TerminalType, IAC, WONT, TerminalType}) << QList<Event>{};
    // WILL Binary matches the DO sent in start, so it needs no answer; the first WONT is
    // acknowledged with DONT, and the second, for an option already off, is not answered again.
    QTest::newRow("agreed option withdrawn, then withdrawn again")
        << bytes({IAC, WILL, Binary, IAC, WONT, Binary, IAC, WONT, Binary}) << QByteArray()
        << bytes({IAC, DONT, Binary}) << QList<Event>{};
    // DONT refuses the WILL that start sent, so the event comes with no answer.
    QTest::newRow("server without RFC 2217")
        << bytes({IAC, DONT, ComPort}) << QByteArray() << QByteArray() << QList<Event>{refused};
    QTest::newRow("RFC 2217 taken back")
        << bytes({IAC, DO, ComPort, IAC, DONT, ComPort}) << QByteArray() << bytes({IAC, WONT, ComPort})
        << QList<Event>{accepted, refused};
    // The server answers command 1 with 101, the command plus 100; the value 0x0001C200 read
    // big-endian is 115200.
    QTest::newRow("speed confirmed")
        << bytes({IAC, SB, ComPort, 101, 0, 1, 0xc2, 0, IAC, SE}) << QByteArray() << QByteArray()
        << QList<Event>{reply(TelnetSession::SetBaudRate, bytes({0, 1, 0xc2, 0}))};
    // Each IAC IAC inside the subnegotiation stands for one 0xff, so four IACs give the value's
    // last two bytes, and the fifth IAC, with SE, ends it.
    QTest::newRow("escaped 0xFF in a value")
        << bytes({IAC, SB, ComPort, 101, 0, 0, IAC, IAC, IAC, IAC, IAC, SE}) << QByteArray() << QByteArray()
        << QList<Event>{reply(TelnetSession::SetBaudRate, bytes({0, 0, 0xff, 0xff}))};
    // Code 1 is below 100, a client's command and not an answer, so no event is raised.
    QTest::newRow("a client's command from the server is no answer")
        << bytes({IAC, SB, ComPort, 1, 0, 0, 0x25, 0x80, IAC, SE}) << QByteArray() << QByteArray()
        << QList<Event>{};
    // IAC IAC gives one 0xff of data, so four IACs give two, and the DO and option code after them
    // are plain data.
    QTest::newRow("device data with 0xFF and telnet-like bytes")
        << bytes({'O', 'K', IAC, IAC, IAC, IAC, DO, ComPort, '\r', '\n'})
        << bytes({'O', 'K', 0xff, 0xff, DO, ComPort, '\r', '\n'}) << QByteArray() << QList<Event>{};
    // IAC 241 and IAC 249 are dropped, and so is an SE outside any subnegotiation; only the
    // letters remain.
    QTest::newRow("no-operation commands between data")
        << bytes({'a', IAC, 241, 'b', IAC, 249, 'c', IAC, SE, 'd'}) << QByteArray("abcd") << QByteArray()
        << QList<Event>{};
    // The body is the answer code plus MaxSubnegotiation bytes, so it runs past the limit; it is
    // dropped whole, and the data after its IAC SE still comes through.
    QByteArray tooLong = bytes({IAC, SB, ComPort, 106});
    tooLong += QByteArray(TelnetSession::MaxSubnegotiation, 'x') + bytes({IAC, SE}) + "after";
    QTest::newRow("too long a subnegotiation is dropped")
        << tooLong << QByteArray("after") << QByteArray() << QList<Event>{};
    // A negotiation inside an unfinished subnegotiation ends it without an event; the WILL Echo is
    // still refused, and the next byte is data.
    QTest::newRow("subnegotiation cut by a negotiation")
        << bytes({IAC, SB, ComPort, 101, 1, IAC, WILL, Echo, 'z'}) << QByteArray("z")
        << bytes({IAC, DONT, Echo}) << QList<Event>{};
}

void TestTelnetSession::serverBytes()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, answers);
    QFETCH(QList<Event>, events);

    TelnetSession session;
    // start's own offers come first, as on a real connection, so that agreements in the input
    // count as answers to them; its bytes are not checked here.
    session.start();
    const TelnetSession::Output output = session.take(input);
    QCOMPARE(output.data, data);
    QCOMPARE(output.answers, answers);
    QCOMPARE(output.events, events);
}

void TestTelnetSession::portCommandsAndData_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("expected");

    // A key frame is 0x55, 0x08 and the key's code; escapeData doubles only a 0xff.
    QTest::newRow("key frame") << TelnetSession::escapeData("\x55\x08\x05") << QByteArray("\x55\x08\x05");
    QTest::newRow("key frame of code 0xFF")
        << TelnetSession::escapeData("\x55\x08\xff") << QByteArray("\x55\x08\xff\xff");
    // The command code, 1 for SetBaudRate, and its value are wrapped in IAC SB ComPort and IAC SE.
    QTest::newRow("speed 115200")
        << TelnetSession::comPortCommand(TelnetSession::SetBaudRate, bytes({0, 1, 0xc2, 0}))
        << bytes({IAC, SB, ComPort, 1, 0, 1, 0xc2, 0, IAC, SE});
    QTest::newRow("value holding 0xFF")
        << TelnetSession::comPortCommand(TelnetSession::SetControl, bytes({0xff}))
        << bytes({IAC, SB, ComPort, 5, IAC, IAC, IAC, SE});
}

void TestTelnetSession::portCommandsAndData()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, expected);
    QCOMPARE(sent, expected);
}

QTEST_GUILESS_MAIN(TestTelnetSession)
#include "tst_telnet_session.moc"
