// The log a real copy of the program gives its followers, as a rig sees it: the copy runs as a
// process of its own, its device answers every frame at once from this test's process, and the
// followers are socat. Every answer comes after the echo of its frame, with times that never go
// back.

#include "client_run.h"
#include "control/remote_control_socket.h"
#include "device_responder.h"
#include "program_fixture.h"
#include "program_run.h"
#include "program_waits.h"
#include "pty_device.h"
#include "test_requirement.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The time and the rest of a record: "LINE 1797250000123 <=ACK 05" gives 1797250000123 and
// "LINE <=ACK 05".
std::pair<qint64, QByteArray> timeAndRest(const QByteArray &record)
{
    const QList<QByteArray> words = record.split(' ');
    if (words.size() < 2 || words.front() == "MISSED")
        return {-1, record};
    return {words[1].toLongLong(), words.front() + record.sliced(words[0].size() + 1 + words[1].size())};
}

} // namespace

class RealCopyLogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void answersComeAfterTheirEchoes_data();
    void answersComeAfterTheirEchoes();
    void heldKeysAnswersComeAfterTheirEchoes();
    void followerBehindGetsTheEnd();

private:
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<ProgramCopy> m_folder;
    std::unique_ptr<ProgramRun> m_run;
};

void RealCopyLogTest::initTestCase()
{
    for (const auto &[tool, package] : {std::pair(u"irsend"_s, u"lirc"_s), std::pair(u"socat"_s, u"socat"_s)})
        KALVENTO_REQUIRE(missingTool(tool, package).isEmpty(), missingTool(tool, package));
}

void RealCopyLogTest::init()
{
    m_device = std::make_unique<PtyDevice>();
    QVERIFY(m_device->isValid());
    m_folder = std::make_unique<ProgramCopy>("[Port]\nCOM=1\n\n" + ProgramFixture::devicesSection({{1, m_device->portPath()}}));
    QVERIFY(m_folder->isValid());
    m_run = std::make_unique<ProgramRun>(m_folder->executable());
    // The copy's socket where this test finds it.
    m_run->setEnvironmentVariable(u"XDG_RUNTIME_DIR"_s, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    m_run->setEnvironmentVariable(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    QVERIFY(m_run->start());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(RemoteControlSocket::path()), ProgramWaits::Start);
}

void RealCopyLogTest::cleanup()
{
    // Ended as its user ends it, so that its socket goes with it: a socket left behind would be
    // taken for the next copy's before that copy listens.
    if (m_run && m_run->process().state() != QProcess::NotRunning) {
        m_run->signal(SIGTERM);
        QVERIFY(m_run->endedInOrder());
    }
    m_run.reset();
    m_folder.reset();
    m_device.reset();
}

void RealCopyLogTest::answersComeAfterTheirEchoes_data()
{
    QTest::addColumn<QStringList>("request");  // irsend's arguments
    QTest::addColumn<int>("frames");           // at least so many frames before the request ends

    QTest::newRow("single keys") << QStringList{u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_1"_s, u"KEY_2"_s,
                                                u"KEY_3"_s, u"KEY_4"_s, u"KEY_5"_s, u"40"_s}
                                 << 200;
}

void RealCopyLogTest::answersComeAfterTheirEchoes()
{
    QFETCH(QStringList, request);
    QFETCH(int, frames);
    DeviceResponder responder(*m_device);
    FollowingClient follower(RemoteControlSocket::path());
    QTRY_VERIFY_WITH_TIMEOUT(follower.isFollowing(), ProgramWaits::Client);

    // No delay between the frames, on the connection that asks for them: they come as fast as
    // they can.
    const ClientRun run = runClient(u"bash"_s, {u"-c"_s, u"printf 'SET_DELAY 0\\n%1\\n' | socat -t 120 - UNIX-CONNECT:\"$0\""_s
                                                         .arg(request.join(u' ')),
                                                RemoteControlSocket::path()});
    QVERIFY2(run.finished && run.exitCode == 0 && run.out.endsWith("SUCCESS\nEND\n"), run.out.constData());
    QTRY_VERIFY_WITH_TIMEOUT(responder.frames().size() >= frames, ProgramWaits::Client);
    const qsizetype sent = responder.frames().size();
    QTRY_VERIFY_WITH_TIMEOUT(follower.records().count() >= 2 * sent, ProgramWaits::Client);

    // Every answer follows the echo of a frame of its key that no answer has followed yet.
    QHash<QByteArray, int> unanswered;
    qint64 previousTime = 0;
    int answers = 0;
    for (const QByteArray &record : follower.records()) {
        const auto [time, rest] = timeAndRest(record);
        QVERIFY2(time >= previousTime, record.constData());
        previousTime = time;
        if (rest.startsWith("LINE =>Keykode: ")) {
            ++unanswered[rest.sliced(16)];
        } else if (rest.startsWith("LINE <=ACK ")) {
            QVERIFY2(unanswered[rest.sliced(11)]-- > 0, QByteArray("an answer before its echo: " + record).constData());
            ++answers;
        } else if (!rest.startsWith("OPENED COM1 ")) {
            QFAIL(record.constData());
        }
    }
    QCOMPARE(answers, sent);
}

// kalventoctl holds a key: every repeat's answer comes after the echo of its frame in the log
// kalventoctl follow --json writes, and times never go back.
void RealCopyLogTest::heldKeysAnswersComeAfterTheirEchoes()
{
    const QString ctl = QStringLiteral(KALVENTOCTL_EXE);
    DeviceResponder responder(*m_device);
    ClientProcess follower(ctl, {u"follow"_s, u"--json"_s});
    // Following once a marker key's echo reaches it: from then on it gets every record.
    const auto markerEchoed = [&follower] { return follower.output().contains(R"("text":"=>Keykode: 0A")"); };
    QTRY_VERIFY_WITH_TIMEOUT((runClient(ctl, {u"send"_s, u"KEY_A"_s}), markerEchoed() || !follower.isRunning()),
                             ProgramWaits::Client);
    QVERIFY2(follower.isRunning(), follower.errorOutput().constData());

    const ClientRun hold = runClient(ctl, {u"hold"_s, u"KEY_UP"_s, u"--for"_s, u"4"_s});
    QVERIFY2(hold.finished && hold.exitCode == 0, hold.err.constData());
    responder.readNow();
    const auto upFrames = std::count_if(responder.frames().cbegin(), responder.frames().cend(),
                                        [](const DeviceResponder::Frame &frame) { return frame.bytes == ProgramFixture::keyFrame(0x19); });
    QVERIFY2(upFrames >= 3, qPrintable(u"%1 repeats"_s.arg(upFrames)));
    const QByteArray upAnswer = R"("text":")" + DeviceResponder::answerTo(0x19).trimmed() + '"';
    QTRY_COMPARE_WITH_TIMEOUT(follower.output().count(upAnswer), upFrames, ProgramWaits::Client);

    qint64 previousTime = 0;
    int unanswered = 0;
    bool marked = false;
    for (const QString &line : follower.outputLines()) {
        QJsonParseError error;
        const QJsonObject record = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
        const qint64 time = record.value(u"time"_s).toInteger(-1);
        QVERIFY2(time >= previousTime, qPrintable(u"time goes back at "_s + line));
        previousTime = time;
        const QString kind = record.value(u"kind"_s).toString();
        const QString text = record.value(u"text"_s).toString();
        marked = marked || (kind == u"sent" && text == u"=>Keykode: 0A");
        if (!marked)
            continue;  // the records of markers before the follower was known to follow
        if (kind == u"sent" && text == u"=>Keykode: 19")
            ++unanswered;
        else if (kind == u"received" && text == u"ACK 19")
            QVERIFY2(unanswered-- > 0, qPrintable(u"an answer before its echo: "_s + line));
    }
    QCOMPARE(unanswered, 0);
}

// A follower stopped while the device floods the log, continued once the copy is told to end: it
// gets what was queued for it, or learns how much it missed, then the port's closing and the
// copy's end as its last record, and kalventoctl follow ends in order.
void RealCopyLogTest::followerBehindGetsTheEnd()
{
    const QString ctl = QStringLiteral(KALVENTOCTL_EXE);
    const QTemporaryDir outputFolder;
    const QString logPath = outputFolder.filePath(u"log.json"_s);
    const auto log = [&logPath] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ClientProcess follower(ctl, {u"follow"_s, u"--json"_s, u"--output"_s, logPath});
    QTRY_VERIFY_WITH_TIMEOUT((runClient(ctl, {u"send"_s, u"KEY_A"_s}),
                              log().contains(R"("text":"=>Keykode: 0A")") || !follower.isRunning()),
                             ProgramWaits::Client);
    QVERIFY2(follower.isRunning(), follower.errorOutput().constData());
    // A second follower, never stopped, shows when the copy has read the whole flood: a line the
    // device sends after it reaches this follower. The flood may come faster than it reads, so it
    // may miss that line, and the device sends it until one comes through.
    FollowingClient witness(RemoteControlSocket::path());
    QTRY_VERIFY_WITH_TIMEOUT(witness.isFollowing(), ProgramWaits::Client);

    follower.signal(SIGSTOP);
    constexpr int Lines = 20000;
    const auto floodLine = [](int number) { return u"flood %1"_s.arg(number, 5, 10, QChar(u'0')); };
    QByteArray flood;
    for (int number = 0; number < Lines; ++number)
        flood += floodLine(number).toLatin1() + "\r\n";
    QVERIFY(m_device->send(flood));
    int afterLines = 0;
    const auto lineAfterFloodShown = [&] {
        ++afterLines;
        return m_device->send("after the flood\r\n") && witness.output().contains("<=after the flood\n");
    };
    QTRY_VERIFY_WITH_TIMEOUT(lineAfterFloodShown(), ProgramWaits::Client);
    // Once the witness has a line after the flood, it is behind by nothing it could miss the next
    // line for; once that shows, the copy has read every line sent.
    QVERIFY(m_device->send("the last line\r\n"));
    ++afterLines;
    QTRY_VERIFY_WITH_TIMEOUT(witness.output().contains("<=the last line\n"), ProgramWaits::Client);

    m_run->signal(SIGTERM);
    follower.signal(SIGCONT);
    QTRY_VERIFY_WITH_TIMEOUT(m_run->process().state() == QProcess::NotRunning, ProgramWaits::End);
    QVERIFY(m_run->endedInOrder());
    QVERIFY(follower.waitUntilFinished());
    QCOMPARE(follower.exitCode(), 0);

    // The flood's lines in order, each once, and the lines after it, or counted as missed (a
    // follower far enough behind misses lines while the copy runs); then the end.
    QList<QJsonObject> records;
    for (const QByteArray &line : log().split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        records.append(QJsonDocument::fromJson(line, &error).object());
        QVERIFY2(error.error == QJsonParseError::NoError, line.constData());
    }
    // The end: the port closed, the copy ended.
    QVERIFY(records.size() >= 2);
    QCOMPARE(records.takeLast().value(u"kind"_s).toString(), u"ended"_s);
    const QJsonObject closed = records.takeLast();
    QCOMPARE(closed.value(u"kind"_s).toString(), u"closed"_s);
    QCOMPARE(closed.value(u"port"_s).toString(), u"COM1"_s);
    int nextFlood = 0;
    int received = 0;
    qint64 missed = 0;
    for (const QJsonObject &record : std::as_const(records)) {
        const QString text = record.value(u"text"_s).toString();
        if (record.value(u"kind"_s).toString() == u"missed") {
            missed += record.value(u"count"_s).toInteger();
        } else if (record.value(u"kind"_s).toString() == u"received" && text.startsWith(u"flood ")) {
            QVERIFY2(text.sliced(6).toInt() >= nextFlood, qPrintable(text));
            nextFlood = text.sliced(6).toInt() + 1;
            ++received;
        } else if (text == u"after the flood" || text == u"the last line") {
            ++received;
        }
    }
    QCOMPARE(received + missed, qint64(Lines + afterLines));
}

int main(int argc, char *argv[])
{
    const QTemporaryDir runtimeFolder;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
    QCoreApplication application(argc, argv);
    RealCopyLogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_real_copy_log.moc"
