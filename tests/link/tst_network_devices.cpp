// The handset driving a box behind a console server: ser2net serving a pseudo-terminal on the
// loopback interface, named in [Devices] as rfc2217:// or tcp://. Keys, the console and the menu
// work as on a local port; a server that goes away shows as a closed port that the next key opens
// again; a port that cannot connect shows its message with the host, port and reason beneath.

#include "message_box_catcher.h"
#include "program_fixture.h"
#include "pty_device.h"
#include "ser2net_server.h"
#include "test_main.h"
#include "test_requirement.h"
#include "link/com_port.h"
#include "ui/console_view.h"
#include "ui/form1.h"
#include "ui/form2.h"

#include <QAction>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

using Protocol = Ser2netServer::Protocol;
Q_DECLARE_METATYPE(Protocol)

class NetworkDevicesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void keysConsoleAndMenu_data();
    void keysConsoleAndMenu();
    void serverGoneShowsTheLoss_data();
    void serverGoneShowsTheLoss();
    void portThatCannotConnect_data();
    void portThatCannotConnect();

private:
    // ser2net serves this test's device; COM1 names it.
    [[nodiscard]] bool serveCom1(Protocol protocol);
    void useCom1(const QString &deviceName);

    PtyDevice m_box;
    std::unique_ptr<Ser2netServer> m_server;
};

void NetworkDevicesTest::initTestCase()
{
    KALVENTO_REQUIRE(Ser2netServer::missing().isEmpty(), Ser2netServer::missing());
    QVERIFY(m_box.isValid());
}

void NetworkDevicesTest::cleanup()
{
    destroyForms();
    removeSettings();
    m_server.reset();
    m_box.receiveAvailable();
}

bool NetworkDevicesTest::serveCom1(Protocol protocol)
{
    m_server = std::make_unique<Ser2netServer>(m_box.portPath(), protocol);
    if (!m_server->start()) {
        qWarning("ser2net did not start: %s", qPrintable(m_server->log()));
        return false;
    }
    useCom1(m_server->deviceName());
    return true;
}

void NetworkDevicesTest::useCom1(const QString &deviceName)
{
    writeSettings(devicesSection({{1, deviceName}}) + "[Port]\nCOM=1\n");
    createForms();
}

void NetworkDevicesTest::keysConsoleAndMenu_data()
{
    QTest::addColumn<Protocol>("protocol");
    QTest::newRow("rfc2217") << Protocol::Rfc2217;
    QTest::newRow("raw tcp") << Protocol::RawTcp;
}

void NetworkDevicesTest::keysConsoleAndMenu()
{
    QFETCH(Protocol, protocol);
    QVERIFY(serveCom1(protocol));
    QVERIFY(displayShowsClosed());

    // A key opens the port and its frame reaches the box.
    Form1->CoolButton5Click();
    QVERIFY(displayShowsOpen());
    QCOMPARE(m_box.receive(3), keyFrame(5));

    // The box's lines come into the console, a byte 0xFF among them as it was sent.
    Form2->ShowConsole();
    QVERIFY(m_box.send("ACK 05\r\n\xff\xfe\r\n"));
    QTRY_COMPARE(Form2->RichEdit1->toPlainText(), u"<=ACK 05\n<=\u00ff\u00fe\n"_s);

    // "Close PORT" ends the connection; the box's next line waits for the next open.
    Form1->open1->trigger();
    QVERIFY(!Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsClosed());
    Form1->open1->trigger();
    QVERIFY(displayShowsOpen());
    Form1->CoolButton5Click();
    QCOMPARE(m_box.receive(3), keyFrame(5));
}

void NetworkDevicesTest::serverGoneShowsTheLoss_data()
{
    keysConsoleAndMenu_data();
}

void NetworkDevicesTest::serverGoneShowsTheLoss()
{
    QFETCH(Protocol, protocol);
    QVERIFY(serveCom1(protocol));
    Form1->CoolButton5Click();
    QCOMPARE(m_box.receive(3), keyFrame(5));
    MessageBoxCatcher catcher;

    m_server->kill();
    QTRY_VERIFY(displayShowsClosed());
    QVERIFY(!Form1->ComPort1->ComIsOpen());
    QCOMPARE(Form1->ComPort1->LossError(), ECONNRESET);

    // The server is back: the next key opens the port again and reaches the box.
    QVERIFY2(m_server->start(), qPrintable(m_server->log()));
    Form1->CoolButton5Click();
    QVERIFY(displayShowsOpen());
    QCOMPARE(m_box.receive(3), keyFrame(5));
    // The loss needed no message.
    QCOMPARE(catcher.texts(), QStringList());
}

void NetworkDevicesTest::portThatCannotConnect_data()
{
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<int>("osError");
    QTest::addColumn<QStringList>("detailParts");

    const quint16 closed = freeLoopbackPort();
    QTest::newRow("nobody listening")
        << u"tcp://127.0.0.1:%1"_s.arg(closed) << ECONNREFUSED
        << QStringList{u"Host: 127.0.0.1, port %1"_s.arg(closed), u"Nothing takes connections at port %1"_s.arg(closed)};
    QTest::newRow("malformed name") << u"rfc2217://consoles.lab"_s << EINVAL
                                    << QStringList{u"rfc2217://host:port or tcp://host:port"_s};
}

void NetworkDevicesTest::portThatCannotConnect()
{
    QFETCH(QString, deviceName);
    QFETCH(int, osError);
    QFETCH(QStringList, detailParts);
    useCom1(deviceName);
    MessageBoxCatcher catcher;

    clickKeyArea(5);

    QCOMPARE(catcher.texts(), QStringList{u"Unable to open com port (win error code: %1)"_s.arg(osError)});
    const QString detail = catcher.boxes().front().detail;
    QVERIFY2(detail.startsWith(u"Device: %1\n"_s.arg(deviceName)), qPrintable(detail));
    QVERIFY2(detail.contains(QString::fromLocal8Bit(std::strerror(osError))), qPrintable(detail));
    for (const QString &part : detailParts)
        QVERIFY2(detail.contains(part), qPrintable(detail));
    QVERIFY(displayShowsClosed());
}

KALVENTO_TEST_MAIN(NetworkDevicesTest)
#include "tst_network_devices.moc"
