// The serial port component on devices behind a console server: Debian's ser2net serving a
// pseudo-terminal on the loopback interface, through telnet with RFC 2217 and as a raw TCP port.
// Frames reach the device exact, lines come back exact, the line is set, a server that goes away
// is a lost device, and a port that cannot connect fails to open with the reason.

#include "link/com_port.h"
#include "link/network_device_address.h"
#include "program_waits.h"
#include "port_test_support.h"
#include "pty_device.h"
#include "ser2net_server.h"
#include "test_requirement.h"

#include <QTest>

#include <cerrno>
#include <memory>
#include <mutex>
#include <termios.h>

using namespace Qt::StringLiterals;

namespace {

using Protocol = Ser2netServer::Protocol;

// What the port's OnRxFlag handler took, from the event thread.
class Received {
public:
    TComPort::RxFlagHandler handler()
    {
        return [this](TComPort *sender) {
            const QByteArray bytes = sender->ComRead(sender->ComPendingInput());
            const std::lock_guard lock(m_mutex);
            m_bytes += bytes;
        };
    }
    QByteArray bytes() const
    {
        const std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_bytes.clear();
    }

private:
    mutable std::mutex m_mutex;
    QByteArray m_bytes;
};

} // namespace

Q_DECLARE_METATYPE(Protocol)

class TestNetworkPort : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void namesOfNetworkDevices_data();
    void namesOfNetworkDevices();
    void malformedNameFailsToOpen();

    void framesArriveExact_data();
    void framesArriveExact();
    void linesComeBackExact_data();
    void linesComeBackExact();
    void lineSettingsConfirmed();
    void serverGoneIsALostDevice_data();
    void serverGoneIsALostDevice();
    void closedPortOpensAgainAtOnce_data();
    void closedPortOpensAgainAtOnce();

    void nobodyListeningFailsAtOnce();
    void unansweredHostFailsInItsTime();
    void serverWithoutRfc2217FailsToSetTheLine();

private:
    // Starts ser2net on this test's device and opens a port on it; false when ser2net does not
    // start.
    [[nodiscard]] bool openThrough(Protocol protocol, const QString &address = u"127.0.0.1"_s);
    void useDevice(const QString &deviceName);

    std::unique_ptr<PtyDevice> m_pty;
    std::unique_ptr<Ser2netServer> m_server;
    Received m_received;
    int m_losses = 0;
    std::unique_ptr<TComPort> m_port;
};

void TestNetworkPort::initTestCase()
{
    KALVENTO_REQUIRE(Ser2netServer::missing().isEmpty(), Ser2netServer::missing());
    KALVENTO_REQUIRE(PtyDevice().isValid(), u"no pseudo-terminal can be opened here (openpty failed)"_s);
}

void TestNetworkPort::init()
{
    m_pty = std::make_unique<PtyDevice>();
    QVERIFY(m_pty->isValid());
    m_losses = 0;
    m_received.clear();
    m_port = std::make_unique<TComPort>();
    m_port->OnRxFlag = m_received.handler();
    m_port->OnDeviceLost = [this](TComPort *) { ++m_losses; };
}

void TestNetworkPort::cleanup()
{
    m_port.reset();
    m_server.reset();
    m_pty.reset();
}

void TestNetworkPort::useDevice(const QString &deviceName)
{
    m_port->SetDeviceResolver([deviceName](TPort) { return deviceName; });
}

bool TestNetworkPort::openThrough(Protocol protocol, const QString &address)
{
    m_server = std::make_unique<Ser2netServer>(m_pty->portPath(), protocol, address);
    if (!m_server->start()) {
        qWarning("ser2net did not start: %s", qPrintable(m_server->log()));
        return false;
    }
    useDevice(m_server->deviceName());
    m_port->ComOpen();
    return m_port->ComIsOpen();
}

void TestNetworkPort::namesOfNetworkDevices_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<bool>("rfc2217");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("rfc2217 host name") << u"rfc2217://consoles.lab:2001"_s << true << true << u"consoles.lab"_s << 2001;
    QTest::newRow("raw tcp IPv4") << u"tcp://10.0.0.7:4001"_s << true << false << u"10.0.0.7"_s << 4001;
    QTest::newRow("IPv6 in brackets") << u"rfc2217://[fd00::7]:2001"_s << true << true << u"fd00::7"_s << 2001;
    QTest::newRow("scheme in capitals") << u"TCP://box:1"_s << true << false << u"box"_s << 1;
    QTest::newRow("highest port") << u"tcp://box:65535"_s << true << false << u"box"_s << 65535;
    QTest::newRow("no port") << u"tcp://box"_s << false << false << QString() << 0;
    QTest::newRow("empty port") << u"tcp://box:"_s << false << false << QString() << 0;
    QTest::newRow("no host") << u"tcp://:2001"_s << false << false << QString() << 0;
    QTest::newRow("port 0") << u"tcp://box:0"_s << false << false << QString() << 0;
    QTest::newRow("port too high") << u"tcp://box:65536"_s << false << false << QString() << 0;
    QTest::newRow("signed port") << u"tcp://box:+21"_s << false << false << QString() << 0;
    QTest::newRow("IPv6 without brackets") << u"rfc2217://::1:2001"_s << false << true << QString() << 0;
    QTest::newRow("bracket not closed") << u"tcp://[::1:2001"_s << false << false << QString() << 0;
    QTest::newRow("bracketed name") << u"tcp://[box]:2001"_s << false << false << QString() << 0;
    QTest::newRow("path after port") << u"tcp://box:2001/x"_s << false << false << QString() << 0;
}

void TestNetworkPort::namesOfNetworkDevices()
{
    QFETCH(QString, name);
    QFETCH(bool, wellFormed);
    QFETCH(bool, rfc2217);
    QFETCH(QString, host);
    QFETCH(int, port);

    QVERIFY(NetworkDeviceAddress::isNetworkName(name));
    const std::optional<NetworkDeviceAddress> address = NetworkDeviceAddress::parse(name);
    QCOMPARE(address.has_value(), wellFormed);
    if (!address)
        return;
    QCOMPARE(address->protocol == NetworkDeviceAddress::Protocol::Rfc2217, rfc2217);
    QCOMPARE(address->host, host);
    QCOMPARE(address->port, port);
}

void TestNetworkPort::malformedNameFailsToOpen()
{
    QVERIFY(!NetworkDeviceAddress::isNetworkName(m_pty->portPath()));
    useDevice(u"rfc2217://consoles.lab"_s);
    const std::optional<EComPort> failure = failureOf([this] { m_port->ComOpen(); });
    QVERIFY(failure);
    QCOMPARE(failure->step(), ComPortStep::Open);
    QCOMPARE(failure->osError(), EINVAL);
    QCOMPARE(failure->deviceName(), u"rfc2217://consoles.lab"_s);
    QVERIFY(!m_port->ComIsOpen());
}

void TestNetworkPort::framesArriveExact_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::addColumn<QString>("address");
    QTest::newRow("rfc2217") << Protocol::Rfc2217 << u"127.0.0.1"_s;
    QTest::newRow("raw tcp") << Protocol::RawTcp << u"127.0.0.1"_s;
    QTest::newRow("rfc2217 over IPv6") << Protocol::Rfc2217 << u"::1"_s;
}

void TestNetworkPort::framesArriveExact()
{
    QFETCH(Protocol, protocol);
    QFETCH(QString, address);
    QVERIFY(openThrough(protocol, address));
    // A key frame, one whose code is telnet's escape byte, and every byte value in one write.
    const QList<QByteArray> writes = {"\x55\x08\x05", "\x55\x08\xff", allByteValues()};
    for (const QByteArray &bytes : writes) {
        QCOMPARE(m_port->ComWrite(bytes), bytes.size());
        QCOMPARE(m_pty->receive(bytes.size()), bytes);
    }
    // Nothing more came: a marker written after them arrives next, and nothing after it.
    QCOMPARE(m_port->ComWrite("\x55\x08\x01"), 3);
    QCOMPARE(m_pty->receive(3), QByteArray("\x55\x08\x01"));
    QVERIFY(m_pty->receiveAvailable().isEmpty());
}

void TestNetworkPort::linesComeBackExact_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::newRow("rfc2217") << Protocol::Rfc2217;
    QTest::newRow("raw tcp") << Protocol::RawTcp;
}

void TestNetworkPort::linesComeBackExact()
{
    QFETCH(Protocol, protocol);
    QVERIFY(openThrough(protocol));
    // Telnet's escape byte alone, doubled, and before the bytes of a telnet command.
    const QByteArray lines = "ACK 05\r\n"
                             "\xff\r\n"
                             "\xff\xff\xfd\x2c\r\n"
                             "\xff\xfa\x2c\x65\xff\xf0\n"
        + allByteValues() + '\n';
    QVERIFY(m_pty->send(lines));
    QTRY_COMPARE_WITH_TIMEOUT(m_received.bytes().size(), lines.size(), ProgramWaits::Answer);
    QCOMPARE(m_received.bytes(), lines);
}

void TestNetworkPort::lineSettingsConfirmed()
{
    // ser2net starts the device at 9600 bit/s; the open returns once it has confirmed the port's
    // settings, so the device has them by then. (A raw TCP port leaves the line to the server.)
    QVERIFY(openThrough(Protocol::Rfc2217));
    termios line = {};
    QCOMPARE(::tcgetattr(m_pty->slaveFd(), &line), 0);
    QCOMPARE(::cfgetospeed(&line), speed_t(B115200));
    QCOMPARE(::cfgetispeed(&line), speed_t(B115200));
    QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(line.c_iflag & (IXON | IXOFF), tcflag_t(0));
}

void TestNetworkPort::serverGoneIsALostDevice_data()
{
    linesComeBackExact_data();
}

void TestNetworkPort::closedPortOpensAgainAtOnce_data()
{
    linesComeBackExact_data();
}

void TestNetworkPort::closedPortOpensAgainAtOnce()
{
    // ser2net serves one connection per device: a port that closes and opens again at once (a
    // port selected again) must have let it go, or the server refuses the second connection.
    QFETCH(Protocol, protocol);
    QVERIFY(openThrough(protocol));
    for (int round = 0; round < 20; ++round) {
        m_port->ComClose();
        m_port->ComOpen();
    }
    QCOMPARE(m_port->ComWrite("\x55\x08\x05"), 3);
    QCOMPARE(m_pty->receive(3), QByteArray("\x55\x08\x05"));
    QCOMPARE(m_losses, 0);
}

void TestNetworkPort::serverGoneIsALostDevice()
{
    QFETCH(Protocol, protocol);
    QVERIFY(openThrough(protocol));

    m_server->kill();
    QTRY_COMPARE_WITH_TIMEOUT(m_losses, 1, ProgramWaits::Answer);
    QVERIFY(!m_port->ComIsOpen());
    QCOMPARE(m_port->LossError(), ECONNRESET);
    const std::optional<EComPort> writeFailure = failureOf([this] { m_port->ComWrite("\x55\x08\x05"); });
    QVERIFY(writeFailure);
    QCOMPARE(writeFailure->step(), ComPortStep::Write);

    // The server is back: the next open reaches the device again.
    QVERIFY2(m_server->start(), qPrintable(m_server->log()));
    m_port->ComOpen();
    QCOMPARE(m_port->ComWrite("\x55\x08\x05"), 3);
    QCOMPARE(m_pty->receive(3), QByteArray("\x55\x08\x05"));
    QCOMPARE(m_losses, 1);
}

void TestNetworkPort::nobodyListeningFailsAtOnce()
{
    const QString name = u"tcp://127.0.0.1:%1"_s.arg(freeLoopbackPort());
    useDevice(name);
    const std::optional<EComPort> failure = failureOf([this] { m_port->ComOpen(); });
    QVERIFY(failure);
    QCOMPARE(failure->step(), ComPortStep::Open);
    QCOMPARE(failure->osError(), ECONNREFUSED);
    QCOMPARE(QString::fromLatin1(failure->what()), u"Unable to open com port (win error code: %1)"_s.arg(ECONNREFUSED));
    QCOMPARE(failure->deviceName(), name);
    QVERIFY(!m_port->ComIsOpen());
}

void TestNetworkPort::unansweredHostFailsInItsTime()
{
    const UnansweringPort unanswering;
    QVERIFY(unanswering.isValid());
    useDevice(u"rfc2217://127.0.0.1:%1"_s.arg(unanswering.port()));
    const std::optional<EComPort> failure = failureOf([this] { m_port->ComOpen(); });
    QVERIFY(failure);
    QCOMPARE(failure->step(), ComPortStep::Open);
    QCOMPARE(failure->osError(), ETIMEDOUT);
    QVERIFY(!m_port->ComIsOpen());
}

void TestNetworkPort::serverWithoutRfc2217FailsToSetTheLine()
{
    // A raw TCP port named as an RFC 2217 one: nobody answers the telnet offers.
    m_server = std::make_unique<Ser2netServer>(m_pty->portPath(), Protocol::RawTcp);
    QVERIFY2(m_server->start(), qPrintable(m_server->log()));
    useDevice(u"rfc2217://127.0.0.1:%1"_s.arg(m_server->port()));
    const std::optional<EComPort> failure = failureOf([this] { m_port->ComOpen(); });
    QVERIFY(failure);
    QCOMPARE(failure->step(), ComPortStep::SetLineState);
    QCOMPARE(failure->osError(), ETIMEDOUT);
    QVERIFY(!m_port->ComIsOpen());
}

QTEST_GUILESS_MAIN(TestNetworkPort)
#include "tst_network_port.moc"
