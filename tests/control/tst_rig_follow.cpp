// What a test rig gets of the program through kalventoctl, with a device that answers every frame
// at once: the log of both directions and of the port's life, as JSON and as text, in one time
// order; waiting for the device's answer to a key without missing one that comes at once; a time
// out with a status of its own; and a batch that breaks off saying how many frames went out.
// The program's windows run in this test and serve kalventoctl from its event loop.

#include "client_run.h"
#include "control/remote_control_connection.h"
#include "control/remote_control_server.h"
#include "device_responder.h"
#include "program_fixture.h"
#include "program_waits.h"
#include "pty_device.h"
#include "test_main.h"
#include "ui/form1.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

// Runs kalventoctl as a process that keeps going while the test acts, so its output lines can be
// read as they come; used for follow and wait, which must be subscribed before the program does
// anything.
class Ctl : public ClientProcess {
public:
    explicit Ctl(const QStringList &arguments) : ClientProcess(QStringLiteral(KALVENTOCTL_EXE), arguments) {}
};

// Runs kalventoctl to its end and returns whether it finished, its exit code and both output
// streams.
ClientRun ctl(const QStringList &arguments)
{
    return runClient(QStringLiteral(KALVENTOCTL_EXE), arguments);
}

// Tests wait on this before acting: a record made before the follower is subscribed would never
// reach it.
bool programHasFollower()
{
    const auto connections = Form1->RemoteControl1->findChildren<RemoteControlConnection *>();
    return std::any_of(connections.begin(), connections.end(),
                       [](const RemoteControlConnection *connection) { return connection->isFollowing(); });
}

// Sends the key and waits for the device's answer, as a rig does.
void sendExpectingAnswer(const QString &key, quint8 code)
{
    // The answer has its line end trimmed, so the anchored pattern matches the whole line; for
    // code 0x05 the pattern becomes "^ACK 05$" and the output must be exactly "ACK 05" plus one
    // newline.
    const QByteArray answer = DeviceResponder::answerTo(code).trimmed();
    const ClientRun run = ctl({u"send"_s, key, u"--expect"_s, u"^"_s + QString::fromLatin1(answer) + u'$'});
    QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
    QCOMPARE(run.out, answer + '\n');
}

} // namespace

class RigFollowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void jsonRecordsThePortsLifeAndBothDirections();
    void namedCopysRecordsCarryItsRemote();
    void textLinesTellThePortsLife();
    void lostDeviceIsRecorded();
    void expectCatchesAnImmediateAnswerEveryTime();
    void waitSeesALineThatComesLater();
    void noMatchingLineEndsWithItsOwnStatus_data();
    void noMatchingLineEndsWithItsOwnStatus();
    void batchThatBreaksOffSaysHowFarItGot();

private:
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<DeviceResponder> m_responder;
};

void RigFollowTest::init()
{
    m_device = std::make_unique<PtyDevice>();
    QVERIFY(m_device->isValid());
    m_responder = std::make_unique<DeviceResponder>(*m_device);
    // Port 1 is the pty and port 2 names MissingDevice, so selecting port 2 and opening it fails;
    // that gives the tests their "failed" record.
    writeSettings(devicesSection({{1, m_device->portPath()}, {2, QString::fromLatin1(MissingDevice)}}));
    createForms();
    Form1->show();
    // The first kalventoctl call could find nothing to connect to until the server listens.
    QTRY_VERIFY(Form1->RemoteControl1->IsListening());
}

// The responder was built from *m_device, so it is reset before the device it was given.
void RigFollowTest::cleanup()
{
    destroyForms();
    removeSettings();
    m_responder.reset();
    m_device.reset();
}

void RigFollowTest::jsonRecordsThePortsLifeAndBothDirections()
{
    Ctl follower({u"follow"_s, u"--json"_s});
    QTRY_VERIFY_WITH_TIMEOUT(programHasFollower(), ProgramWaits::Client);

    // Seven records come of this: the open, two keys with their answers, the close, and the failed
    // open of port 2, which exits with 1.
    QCOMPARE(ctl({u"port"_s, u"open"_s}).exitCode, 0);
    sendExpectingAnswer(u"KEY_5"_s, 0x05);
    sendExpectingAnswer(u"KEY_OK"_s, 0x1D);
    QCOMPARE(ctl({u"port"_s, u"close"_s}).exitCode, 0);
    QCOMPARE(ctl({u"port"_s, u"select"_s, u"2"_s}).exitCode, 0);
    QCOMPARE(ctl({u"port"_s, u"open"_s}).exitCode, 1);

    const QString device = m_device->portPath();
    // Every expected record lacks "time", which is checked apart; the code appears in decimal, so
    // key 0x1D is 29.
    const QList<QJsonObject> expected{
        {{u"kind"_s, u"opened"_s}, {u"port"_s, u"COM1"_s}, {u"device"_s, device}},
        {{u"kind"_s, u"sent"_s}, {u"port"_s, u"COM1"_s}, {u"code"_s, 5}, {u"text"_s, u"=>Keykode: 05"_s}},
        {{u"kind"_s, u"received"_s}, {u"port"_s, u"COM1"_s}, {u"text"_s, u"ACK 05"_s}},
        {{u"kind"_s, u"sent"_s}, {u"port"_s, u"COM1"_s}, {u"code"_s, 29}, {u"text"_s, u"=>Keykode: 1D"_s}},
        {{u"kind"_s, u"received"_s}, {u"port"_s, u"COM1"_s}, {u"text"_s, u"ACK 1D"_s}},
        {{u"kind"_s, u"closed"_s}, {u"port"_s, u"COM1"_s}},
        {{u"kind"_s, u"failed"_s}, {u"text"_s, u"Unable to open com port (win error code: 2)"_s}},
    };
    // Waiting for at least as many lines and then comparing the exact count makes an extra record
    // fail rather than be ignored.
    QTRY_VERIFY_WITH_TIMEOUT(follower.outputLines().size() >= expected.size(), ProgramWaits::Client);
    const QStringList lines = follower.outputLines();
    QCOMPARE(lines.size(), expected.size());

    qint64 previousTime = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonParseError error;
        QJsonObject record = QJsonDocument::fromJson(lines[i].toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(lines[i]));
        // Taking "time" out lets the rest compare exactly; a missing time gives -1, which is below
        // the starting 0 and so fails the order check.
        const qint64 time = record.take(u"time"_s).toInteger(-1);
        QVERIFY2(time >= previousTime, qPrintable(u"time goes back at "_s + lines[i]));
        previousTime = time;
        QCOMPARE(record, expected[i]);
    }
}

void RigFollowTest::namedCopysRecordsCarryItsRemote()
{
    // The forms are rebuilt with settings naming this copy's remote "box7", and both clients pick
    // it with -d.
    destroyForms();
    writeSettings(devicesSection({{1, m_device->portPath()}}) + "[Remote]\nName=box7\n");
    createForms();
    Form1->show();
    QTRY_VERIFY(Form1->RemoteControl1->IsListening());

    Ctl follower({u"-d"_s, u"box7"_s, u"follow"_s, u"--json"_s});
    QTRY_VERIFY_WITH_TIMEOUT(programHasFollower(), ProgramWaits::Client);
    QCOMPARE(ctl({u"-d"_s, u"box7"_s, u"port"_s, u"open"_s}).exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!follower.outputLines().isEmpty(), ProgramWaits::Client);
    // The open is the only thing done since the follower subscribed, so its record must be the
    // first line.
    const QJsonObject opened = QJsonDocument::fromJson(follower.outputLines().front().toUtf8()).object();
    QCOMPARE(opened.value(u"kind"_s), u"opened"_s);
    QCOMPARE(opened.value(u"remote"_s), u"box7"_s);
}

void RigFollowTest::textLinesTellThePortsLife()
{
    Ctl follower({u"follow"_s});
    QTRY_VERIFY_WITH_TIMEOUT(programHasFollower(), ProgramWaits::Client);
    QCOMPARE(ctl({u"port"_s, u"open"_s}).exitCode, 0);
    QCOMPARE(ctl({u"port"_s, u"close"_s}).exitCode, 0);
    QCOMPARE(ctl({u"port"_s, u"select"_s, u"2"_s}).exitCode, 0);
    QCOMPARE(ctl({u"port"_s, u"open"_s}).exitCode, 1);

    // The third line is the failed open, so waiting for three covers the whole sequence.
    QTRY_VERIFY_WITH_TIMEOUT(follower.outputLines().size() >= 3, ProgramWaits::Client);
    QStringList texts;
    // The prefix "hh:mm:ss.zzz " is 2+1+2+1+2+1+3+1 = 13 characters, which is why each line is
    // sliced at 13.
    const QRegularExpression timeOfDay(u"^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "_s);
    for (const QString &line : follower.outputLines()) {
        QVERIFY2(timeOfDay.match(line).hasMatch(), qPrintable(line));
        texts.append(line.sliced(13));
    }
    QCOMPARE(texts, (QStringList{u"-- COM1 open "_s + m_device->portPath(), u"-- COM1 closed"_s,
                                 u"-- failed: Unable to open com port (win error code: 2)"_s}));
}

void RigFollowTest::lostDeviceIsRecorded()
{
    // The responder hangs up after the first frame, so sending one key ends with the device lost;
    // the third record must tell of it.
    m_responder->hangUpAfter(1);
    Ctl follower({u"follow"_s, u"--json"_s});
    QTRY_VERIFY_WITH_TIMEOUT(programHasFollower(), ProgramWaits::Client);
    QCOMPARE(ctl({u"send"_s, u"KEY_1"_s}).exitCode, 0);

    QTRY_VERIFY_WITH_TIMEOUT(follower.outputLines().size() >= 3, ProgramWaits::Client);
    const QJsonObject lost = QJsonDocument::fromJson(follower.outputLines().at(2).toUtf8()).object();
    QCOMPARE(lost.value(u"kind"_s), u"lost"_s);
    QCOMPARE(lost.value(u"port"_s), u"COM1"_s);
    QCOMPARE(lost.value(u"reason"_s), u"Input/output error"_s);
}

void RigFollowTest::expectCatchesAnImmediateAnswerEveryTime()
{
    // The device answers before the program has even echoed the key: a waiter that began to
    // follow only after sending would miss it now and then.
    QVERIFY(ctl({u"port"_s, u"open"_s}).exitCode == 0);
    // 25 sends cycle through codes 1 to 9; attempt 9 gives 1 + 9 % 9 = 1 again.
    for (int attempt = 0; attempt < 25; ++attempt) {
        const quint8 code = quint8(1 + attempt % 9);
        sendExpectingAnswer(u"KEY_%1"_s.arg(code), code);
        // A failed check inside the helper returns only from the helper, so the loop asks whether
        // the test has failed and stops, naming the attempt.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(u"missed at attempt %1"_s.arg(attempt)));
    }
}

void RigFollowTest::waitSeesALineThatComesLater()
{
    QVERIFY(ctl({u"port"_s, u"open"_s}).exitCode == 0);
    // The wait subscribes to the port's lines and ends on the first one matching "READY|SET".
    Ctl waiter({u"wait"_s, u"READY|SET"_s});
    QTRY_VERIFY_WITH_TIMEOUT(programHasFollower(), ProgramWaits::Client);
    // "BOOTING" doesn't match; "GET READY" does, and it is printed with "\n" in place of the
    // device's "\r\n".
    QVERIFY(m_device->send("BOOTING\r\nGET READY\r\n"));
    QVERIFY(waiter.waitUntilFinished());
    QCOMPARE(waiter.exitCode(), 0);
    QCOMPARE(waiter.output(), "GET READY\n");
}

void RigFollowTest::noMatchingLineEndsWithItsOwnStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Both rows time out after 0.3 s, and the message quotes that value back.
    QTest::newRow("send --expect") << QStringList{u"send"_s, u"KEY_1"_s, u"--expect"_s, u"NEVER"_s,
                                                  u"--timeout"_s, u"0.3"_s};
    QTest::newRow("wait") << QStringList{u"wait"_s, u"NEVER"_s, u"--timeout"_s, u"0.3"_s};
}

void RigFollowTest::noMatchingLineEndsWithItsOwnStatus()
{
    QFETCH(QStringList, arguments);
    QVERIFY(ctl({u"port"_s, u"open"_s}).exitCode == 0);
    const ClientRun run = ctl(arguments);
    QVERIFY(run.finished);
    // Exit code 3 marks a timeout, set apart from the 1 a failed port operation gives.
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.err, "kalventoctl: no line matching \"NEVER\" came within 0.3 s\n");
}

void RigFollowTest::batchThatBreaksOffSaysHowFarItGot()
{
    // The device hangs up after 12 frames while 600 go out with no delay, so the batch must break
    // off partway.
    m_responder->hangUpAfter(12);
    const ClientRun run = ctl({u"send"_s, u"KEY_1"_s, u"--count"_s, u"600"_s, u"--delay"_s, u"0"_s});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    // The count the responder received may pass 12, since frames can arrive before the hang-up
    // takes hold; if it got 12, the error must end " after 12 of 600 frames".
    const qsizetype sent = m_responder->frames().size();
    QVERIFY(sent >= 12);
    const QByteArray ending = " after " + QByteArray::number(sent) + " of 600 frames\n";
    QVERIFY2(run.err.endsWith(ending), run.err.constData());
}

KALVENTO_TEST_MAIN(RigFollowTest)
#include "tst_rig_follow.moc"
