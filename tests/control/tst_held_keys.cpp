// Held keys: SEND_START through Debian's irsend repeats the key's whole frame at the held-key
// period until SEND_STOP, another key or the hold's limit; the hold outlives the irsend that
// started it; kalventoctl hold lets go of the key also when it is interrupted. The program's
// windows run in this test and serve the clients from its event loop.

#include "client_run.h"
#include "control/remote_command.h"
#include "control/remote_control_connection.h"
#include "control/remote_control_server.h"
#include "control/remote_control_socket.h"
#include "device_responder.h"
#include "marker_key.h"
#include "program_fixture.h"
#include "program_waits.h"
#include "pty_device.h"
#include "test_main.h"
#include "test_requirement.h"
#include "ui/form1.h"

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

const QByteArray UpFrame = keyFrame(0x19);

ClientRun irsend(const QStringList &arguments)
{
    return runClient(u"irsend"_s, QStringList{u"-d"_s, RemoteControlSocket::path()} + arguments);
}

} // namespace

class HeldKeysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void irsendHoldsUntilStopped();
    void holdEnds_data();
    void holdEnds();
    void kalventoctlLetsGoWhenInterrupted();
    void holdInterruptedBeforeItsTurnPressesNothing();

private:
    // Every frame so far is a whole frame of the held key, and the marker's frame is the next
    // thing the device gets: nothing of the hold follows.
    void expectHoldOver(qsizetype atLeast);

    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<DeviceResponder> m_responder;
};

void HeldKeysTest::initTestCase()
{
    const QString missing = missingTool(u"irsend"_s, u"lirc"_s);
    KALVENTO_REQUIRE(missing.isEmpty(), missing);
}

void HeldKeysTest::init()
{
    m_device = std::make_unique<PtyDevice>();
    QVERIFY(m_device->isValid());
    m_responder = std::make_unique<DeviceResponder>(*m_device);
    writeSettings(devicesSection({{1, m_device->portPath()}}));
    createForms();
    Form1->show();
    QTRY_VERIFY(Form1->RemoteControl1->IsListening());
}

void HeldKeysTest::cleanup()
{
    destroyForms();
    removeSettings();
    m_responder.reset();
    m_device.reset();
}

void HeldKeysTest::expectHoldOver(qsizetype atLeast)
{
    m_responder->readNow();
    const qsizetype held = m_responder->frames().size();
    QVERIFY2(held >= atLeast, qPrintable(u"%1 frames"_s.arg(held)));
    for (const DeviceResponder::Frame &frame : m_responder->frames())
        QCOMPARE(frame.bytes, UpFrame);
    QCOMPARE(m_responder->partial(), QByteArray());
    QCOMPARE(MarkerKey::clickAndAwait(*m_responder, held), QList<QByteArray>{MarkerKey::frame()});
}

void HeldKeysTest::irsendHoldsUntilStopped()
{
    // irsend's SEND_START ends at once; the key stays down until another irsend lets go of it.
    const ClientRun start = irsend({u"SEND_START"_s, u"kalvento"_s, u"KEY_UP"_s});
    QVERIFY2(start.finished && start.exitCode == 0, start.err.constData());
    QTRY_VERIFY_WITH_TIMEOUT(m_responder->frames().size() >= 6, ProgramWaits::Client);
    const ClientRun stop = irsend({u"SEND_STOP"_s, u"kalvento"_s, u"KEY_UP"_s});
    QVERIFY2(stop.finished && stop.exitCode == 0, stop.err.constData());
    expectHoldOver(6);

    // The frames repeat at the held-key period. A timer fires late on a busy machine, never early,
    // but a frame may be read a little late too, the first most of all: so the mean interval may
    // fall short of the period by 10 %, no more.
    const QList<DeviceResponder::Frame> &frames = m_responder->frames();
    const qsizetype intervals = frames.size() - 2;  // the last frame is the marker's
    const qint64 span = frames[intervals].receivedAt - frames.front().receivedAt;
    QVERIFY2(span * 10 >= intervals * RemoteCommand::HoldRepeatMs * 9,
             qPrintable(u"%1 intervals in %2 ms"_s.arg(intervals).arg(span)));
}

void HeldKeysTest::holdEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("at its limit") << u"limit"_s;
    QTest::newRow("by another key") << u"key"_s;
    QTest::newRow("by a port request") << u"port"_s;
}

void HeldKeysTest::holdEnds()
{
    QFETCH(QString, how);
    // Ended by its limit only where that is the point: elsewhere a limit the test never reaches.
    Form1->RemoteControl1->HoldLimit = how == u"limit" ? std::chrono::milliseconds(600) : std::chrono::hours(1);
    // Whoever follows the lines learns of a hold that the program itself let go of.
    KALVENTO_REQUIRE(missingTool(u"socat"_s, u"socat"_s).isEmpty(), missingTool(u"socat"_s, u"socat"_s));
    FollowingClient follower(RemoteControlSocket::path());
    QTRY_VERIFY_WITH_TIMEOUT(follower.isFollowing(), ProgramWaits::Client);
    QCOMPARE(irsend({u"SEND_START"_s, u"kalvento"_s, u"KEY_UP"_s}).exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_responder->frames().size() >= 3, ProgramWaits::Client);

    if (how == u"key")
        QCOMPARE(irsend({u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_DOWN"_s}).exitCode, 0);
    else if (how == u"port")
        QCOMPARE(runClient(QStringLiteral(KALVENTOCTL_EXE), {u"port"_s, u"open"_s}).exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!Form1->RemoteControl1->IsHolding(), ProgramWaits::Client);

    m_responder->readNow();
    const qsizetype before = m_responder->frames().size();
    if (how == u"key")
        QCOMPARE(m_responder->frames().back().bytes, keyFrame(0x1a));
    QCOMPARE(MarkerKey::clickAndAwait(*m_responder, before), QList<QByteArray>{MarkerKey::frame()});
    // The marker's echo comes after a record of the release, if there is one.
    const QByteArray markerEcho = "LINE =>Keykode: 0A";
    QTRY_VERIFY_WITH_TIMEOUT(follower.recordsWithoutTimes().contains(markerEcho), ProgramWaits::Client);
    QList<QByteArray> released;
    for (const QByteArray &record : follower.recordsWithoutTimes()) {
        if (record.startsWith("RELEASED"))
            released.append(record);
    }
    QCOMPARE(released, how == u"limit" ? QList<QByteArray>{"RELEASED KEY_UP held for the longest time a key may be "
                                                           "held (0.6 s)"}
                                       : QList<QByteArray>());
    // Letting go of a key that is no longer held is no failure.
    QCOMPARE(irsend({u"SEND_STOP"_s, u"kalvento"_s, u"KEY_UP"_s}).exitCode, 0);
}

void HeldKeysTest::kalventoctlLetsGoWhenInterrupted()
{
    ClientProcess hold(QStringLiteral(KALVENTOCTL_EXE), {u"hold"_s, u"KEY_UP"_s, u"--for"_s, u"60"_s});
    QTRY_VERIFY_WITH_TIMEOUT(m_responder->frames().size() >= 3, ProgramWaits::Client);
    hold.signal(SIGINT);
    QVERIFY(hold.waitUntilFinished());
    QVERIFY2(hold.endedBySignal(), hold.errorOutput().constData());
    QVERIFY(!Form1->RemoteControl1->IsHolding());
    expectHoldOver(3);
}

// The hold waits behind another client's long batch; Ctrl-C meanwhile ends it at once, and the
// key is never pressed: after the batch, the marker is the next frame.
void HeldKeysTest::holdInterruptedBeforeItsTurnPressesNothing()
{
    const QString ctl = QStringLiteral(KALVENTOCTL_EXE);
    // -d: no looking for copies, whose connections would come and go.
    ClientProcess batch(ctl, {u"-d"_s, u"kalvento"_s, u"send"_s, u"KEY_1"_s, u"--count"_s, u"600"_s});
    QTRY_VERIFY_WITH_TIMEOUT(!m_responder->frames().isEmpty(), ProgramWaits::Client);
    ClientProcess hold(ctl, {u"-d"_s, u"kalvento"_s, u"hold"_s, u"KEY_UP"_s, u"--for"_s, u"60"_s});
    // Connected, it holds the signals back until it has asked for the key.
    QTRY_COMPARE_WITH_TIMEOUT(Form1->RemoteControl1->findChildren<RemoteControlConnection *>().size(),
                              qsizetype(2), ProgramWaits::Client);

    hold.signal(SIGINT);
    QVERIFY(hold.waitUntilFinished());
    QVERIFY2(hold.endedBySignal(), hold.errorOutput().constData());
    QVERIFY(batch.isRunning());
    batch.signal(SIGINT);
    QVERIFY(batch.waitUntilFinished());

    QVERIFY(!Form1->RemoteControl1->IsHolding());
    m_responder->readNow();
    const qsizetype pressed = m_responder->frames().size();
    for (const DeviceResponder::Frame &frame : m_responder->frames())
        QCOMPARE(frame.bytes, keyFrame(0x01));
    QCOMPARE(MarkerKey::clickAndAwait(*m_responder, pressed), QList<QByteArray>{MarkerKey::frame()});
}

KALVENTO_TEST_MAIN(HeldKeysTest)
#include "tst_held_keys.moc"
