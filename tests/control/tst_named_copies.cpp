// One PC driving several devices: four real copies of the program at once, each from its own
// folder with its own settings file and pseudo-terminal, three of them named ([Remote] Name=) and
// one without a name, all in one runtime folder. Driven by Debian's irsend and by kalventoctl: a
// key reaches the device of the copy it was sent to and no other; another copy's remote is
// refused; kalventoctl does not guess among several copies; a copy's end leaves the others
// serving; a name that is not valid serves nothing. And a named copy shows its name on screen.

#include "client_run.h"
#include "control/remote_control_socket.h"
#include "marker_key.h"
#include "program_fixture.h"
#include "program_run.h"
#include "program_waits.h"
#include "pty_device.h"
#include "test_main.h"
#include "test_requirement.h"
#include "ui/cool_tray_icon.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/skin_pictures.h"
#include "ui/window_title.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

constexpr std::chrono::milliseconds DeviceWait{ProgramWaits::Client};

// One copy of the program in the rig: its folder and settings, its device, and its run.
struct RigCopy {
    QString name;  // empty for the copy without one
    PtyDevice device;
    std::unique_ptr<ProgramCopy> folder;
    std::unique_ptr<ProgramRun> run;

    QString socketPath() const { return RemoteControlSocket::path(name); }
    QString remote() const { return name.isEmpty() ? u"kalvento"_s : name; }
    // The marker sent to the copy, and what its device got next: the marker's frame alone when
    // nothing came before it.
    QByteArray markerReceived() { return MarkerKey::sendAndReceive(device, socketPath(), remote()); }
};

QByteArray settingsNaming(const QString &device, const QByteArray &nameLine)
{
    return "[Port]\nCOM=1\n\n" + devicesSection({{1, device}}) + "[Remote]\n" + nameLine + '\n';
}

// Starts a copy in the test's runtime folder; its standard error is kept for reading.
std::unique_ptr<ProgramRun> startCopy(const ProgramCopy &folder)
{
    auto run = std::make_unique<ProgramRun>(folder.executable());
    run->setEnvironmentVariable(u"XDG_RUNTIME_DIR"_s, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    run->setEnvironmentVariable(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    run->keepOutput();
    return run->start() ? std::move(run) : nullptr;
}

ClientRun irsend(const QString &socketPath, const QStringList &arguments)
{
    return runClient(u"irsend"_s, QStringList{u"-d"_s, socketPath} + arguments);
}

ClientRun kalventoctl(const QStringList &arguments)
{
    return runClient(QStringLiteral(KALVENTOCTL_EXE), arguments);
}

// The sockets in the socket folder, whoever listens at them.
QStringList socketsInFolder()
{
    return QDir(RemoteControlSocket::folder()).entryList(QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class NamedCopiesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void keyReachesItsOwnDeviceAlone_data();
    void keyReachesItsOwnDeviceAlone();
    void anotherCopysRemoteIsRefused_data();
    void anotherCopysRemoteIsRefused();
    void eachCopyNamesItself();
    void kalventoctlDoesNotGuess();
    void endOfACopyLeavesTheOthersServing();
    void twoCopiesWithOneName_data();
    void twoCopiesWithOneName();
    void invalidNameServesNothing_data();
    void invalidNameServesNothing();
    void kalventoctlFindsACopyWhateverTheCase();
    void stoppedCopyEndsEveryCommandWithItsStatus_data();
    void stoppedCopyEndsEveryCommandWithItsStatus();
    void followAllJoinsAndEndsCopies();

    void namedCopyShowsItsName_data();
    void namedCopyShowsItsName();
    void consoleTitleCarriesTheName_data();
    void consoleTitleCarriesTheName();

private:
    // Starts the rig: the copy without a name and box1 to box3, each serving.
    void startRig();
    // Adds a copy of that name to the rig and starts it; null when it cannot start.
    RigCopy *addCopy(const QString &name);

    std::vector<std::unique_ptr<RigCopy>> m_rig;
};

void NamedCopiesTest::initTestCase()
{
    const QString missing = missingTool(u"irsend"_s, u"lirc"_s);
    KALVENTO_REQUIRE(missing.isEmpty(), missing);
}

void NamedCopiesTest::cleanup()
{
    // A stopped copy goes on, to end as any other.
    for (const auto &copy : m_rig)
        copy->run->signal(SIGCONT);
    m_rig.clear();
    destroyForms();
    removeSettings();
    // What a killed copy left behind does not carry over into the next test.
    QDir(RemoteControlSocket::folder()).removeRecursively();
}

RigCopy *NamedCopiesTest::addCopy(const QString &name)
{
    auto copy = std::make_unique<RigCopy>();
    copy->name = name;
    if (!copy->device.isValid())
        return nullptr;
    const QByteArray nameLine = name.isEmpty() ? QByteArray() : "Name=" + name.toUtf8();
    copy->folder = std::make_unique<ProgramCopy>(settingsNaming(copy->device.portPath(), nameLine));
    if (!copy->folder->isValid())
        return nullptr;
    copy->run = startCopy(*copy->folder);
    if (!copy->run)
        return nullptr;
    m_rig.push_back(std::move(copy));
    return m_rig.back().get();
}

void NamedCopiesTest::startRig()
{
    for (const QString &name : {QString(), u"box1"_s, u"box2"_s, u"box3"_s})
        QVERIFY(addCopy(name));
    for (const auto &copy : m_rig)
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(copy->socketPath()), ProgramWaits::Start);
}

void NamedCopiesTest::keyReachesItsOwnDeviceAlone_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<int>("target");  // in the rig: 0 the copy without a name, 1 to 3 box1 to box3
    QTest::addColumn<bool>("byPath"); // kalventoctl: -d the socket's path rather than the name

    for (int target = 0; target < 4; ++target) {
        const QByteArray name = target == 0 ? QByteArray("kalvento") : "box" + QByteArray::number(target);
        QTest::addRow("irsend to %s", name.constData()) << u"irsend"_s << target << false;
        QTest::addRow("kalventoctl -d %s", name.constData()) << u"kalventoctl"_s << target << false;
    }
    QTest::newRow("kalventoctl -d the path of box2") << u"kalventoctl"_s << 2 << true;
}

void NamedCopiesTest::keyReachesItsOwnDeviceAlone()
{
    QFETCH(QString, client);
    QFETCH(int, target);
    QFETCH(bool, byPath);
    startRig();
    RigCopy &addressed = *m_rig.at(target);
    // KEY_1 to KEY_4 by the copy: a frame at the wrong device would also tell whose it was.
    const QString key = u"KEY_%1"_s.arg(target + 1);

    const ClientRun run = client == u"irsend"
        ? irsend(addressed.socketPath(), {u"SEND_ONCE"_s, addressed.remote(), key})
        : kalventoctl({u"-d"_s, byPath ? addressed.socketPath() : addressed.remote(), u"send"_s, key});
    QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
    QCOMPARE(addressed.device.receive(3, DeviceWait), keyFrame(quint8(target + 1)));

    // Nothing more reached any device, the addressed one included.
    for (const auto &copy : m_rig)
        QCOMPARE(copy->markerReceived(), MarkerKey::frame());
}

void NamedCopiesTest::anotherCopysRemoteIsRefused_data()
{
    QTest::addColumn<int>("target");           // in the rig, as keyReachesItsOwnDeviceAlone has it
    QTest::addColumn<QStringList>("request");  // irsend's arguments
    QTest::addColumn<QByteArray>("refusal");

    QTest::newRow("box2's key to box1") << 1 << QStringList{u"SEND_ONCE"_s, u"box2"_s, u"KEY_2"_s}
                                        << QByteArray("Unknown remote \"box2\": the remote is box1");
    QTest::newRow("the unnamed copy's key to box1")
        << 1 << QStringList{u"SEND_ONCE"_s, u"kalvento"_s, u"KEY_2"_s}
        << QByteArray("Unknown remote \"kalvento\": the remote is box1");
    QTest::newRow("box1's key to the unnamed copy")
        << 0 << QStringList{u"SEND_ONCE"_s, u"box1"_s, u"KEY_2"_s}
        << QByteArray("Unknown remote \"box1\": the remote is kalvento");
    QTest::newRow("a name that begins as box1's") << 1 << QStringList{u"SEND_ONCE"_s, u"box10"_s, u"KEY_2"_s}
                                                  << QByteArray("Unknown remote \"box10\"");
    // U+212A KELVIN SIGN is a K to Unicode's case folding, not to lircd's ASCII comparison.
    QTest::newRow("a Kelvin sign for the K") << 0 << QStringList{u"SEND_ONCE"_s, u"\u212Aalvento"_s, u"KEY_2"_s}
                                             << QByteArray("Unknown remote \"\xe2\x84\xaa" "alvento\"");
    QTest::newRow("box2's key list from box1") << 1 << QStringList{u"LIST"_s, u"box2"_s, QString()}
                                               << QByteArray("Unknown remote \"box2\"");
}

void NamedCopiesTest::anotherCopysRemoteIsRefused()
{
    QFETCH(int, target);
    QFETCH(QStringList, request);
    QFETCH(QByteArray, refusal);
    startRig();

    const ClientRun run = irsend(m_rig.at(target)->socketPath(), request);
    QVERIFY(run.finished);
    QVERIFY(run.exitCode != 0);
    // irsend prints the program's reason on standard output.
    QVERIFY2(run.out.contains(refusal), run.out.constData());

    for (const auto &copy : m_rig)
        QCOMPARE(copy->markerReceived(), MarkerKey::frame());
}

void NamedCopiesTest::eachCopyNamesItself()
{
    startRig();
    // A key opens box2's port: the list tells it apart from the others.
    QCOMPARE(kalventoctl({u"-d"_s, u"box2"_s, u"send"_s, u"KEY_OK"_s}).exitCode, 0);
    QCOMPARE(m_rig.at(2)->device.receive(3, DeviceWait), keyFrame(0x1d));

    QStringList expected;
    for (const auto &copy : m_rig) {
        expected.append(u"%1 COM1 %2 %3"_s.arg(copy->remote(), copy->name == u"box2" ? u"open"_s : u"closed"_s,
                                              copy->device.portPath()));
        const ClientRun listed = irsend(copy->socketPath(), {u"LIST"_s, QString(), QString()});
        QVERIFY2(listed.finished && listed.exitCode == 0, listed.err.constData());
        QCOMPARE(listed.out, copy->remote().toUtf8() + "\n\n");
        const ClientRun status = kalventoctl({u"-d"_s, copy->remote(), u"status"_s});
        QVERIFY2(status.finished && status.exitCode == 0, status.err.constData());
        QCOMPARE(ClientProcess::linesOf(status.out), QStringList{expected.last()});
    }
    const ClientRun list = kalventoctl({u"list"_s});
    QVERIFY2(list.finished && list.exitCode == 0, list.err.constData());
    QCOMPARE(ClientProcess::linesOf(list.out), expected);
}

void NamedCopiesTest::kalventoctlDoesNotGuess()
{
    startRig();
    for (const QStringList &arguments : {QStringList{u"send"_s, u"KEY_1"_s}, QStringList{u"port"_s, u"open"_s},
                                         QStringList{u"status"_s}}) {
        const ClientRun run = kalventoctl(arguments);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray("kalventoctl: several copies run: kalvento, box1, box2, box3; "
                                     "choose one with -d NAME\n"));
    }
    for (const auto &copy : m_rig)
        QCOMPARE(copy->markerReceived(), MarkerKey::frame());
}

void NamedCopiesTest::endOfACopyLeavesTheOthersServing()
{
    startRig();
    // The copy without a name, whose socket every copy used to share, ends in order; box2 is
    // killed and leaves its socket behind.
    m_rig.at(0)->run->signal(SIGTERM);
    QVERIFY(m_rig.at(0)->run->endedInOrder());
    m_rig.at(2)->run->signal(SIGKILL);
    QVERIFY(m_rig.at(2)->run->process().waitForFinished(ProgramWaits::End));
    QVERIFY(QFileInfo::exists(m_rig.at(2)->socketPath()));

    for (int serving : {1, 3})
        QCOMPARE(m_rig.at(serving)->markerReceived(), MarkerKey::frame());
    const ClientRun list = kalventoctl({u"list"_s});
    QVERIFY2(list.finished && list.exitCode == 0, list.err.constData());
    QCOMPARE(ClientProcess::linesOf(list.out),
             (QStringList{u"box1 COM1 open %1"_s.arg(m_rig.at(1)->device.portPath()),
                          u"box3 COM1 open %1"_s.arg(m_rig.at(3)->device.portPath())}));

    // Once box3 ends too, the one copy left is the one kalventoctl works without -d: the socket
    // box2 left behind does not count.
    m_rig.at(3)->run->signal(SIGTERM);
    QVERIFY(m_rig.at(3)->run->endedInOrder());
    const ClientRun send = kalventoctl({u"send"_s, u"KEY_9"_s});
    QVERIFY2(send.finished && send.exitCode == 0, send.err.constData());
    QCOMPARE(m_rig.at(1)->device.receive(3, DeviceWait), keyFrame(0x09));
    QCOMPARE(m_rig.at(1)->markerReceived(), MarkerKey::frame());
    QVERIFY(m_rig.at(2)->device.receiveAvailable().isEmpty());
    QVERIFY(m_rig.at(3)->device.receiveAvailable().isEmpty());
}

void NamedCopiesTest::twoCopiesWithOneName_data()
{
    QTest::addColumn<QByteArray>("secondName");
    QTest::newRow("the same name") << QByteArray("box3");
    // Clients find a remote whatever the case of its letters: a twin would take box3's keys.
    QTest::newRow("the name in capitals") << QByteArray("BOX3");
    QTest::newRow("the name in mixed letters") << QByteArray("bOx3");
}

void NamedCopiesTest::twoCopiesWithOneName()
{
    QFETCH(QByteArray, secondName);
    startRig();
    RigCopy &box3 = *m_rig.at(3);
    // A copy whose name ends as a lock file's would: it must not take box3's lock for a socket
    // left behind and remove it, which would let the second box3 in.
    PtyDevice lockLikeDevice;
    QVERIFY(lockLikeDevice.isValid());
    const ProgramCopy lockLikeFolder(settingsNaming(lockLikeDevice.portPath(), "Name=box3.lock"));
    QVERIFY(lockLikeFolder.isValid());
    std::unique_ptr<ProgramRun> lockLike = startCopy(lockLikeFolder);
    QVERIFY(lockLike);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(RemoteControlSocket::path(u"box3.lock")), ProgramWaits::Start);

    PtyDevice otherDevice;
    QVERIFY(otherDevice.isValid());
    const ProgramCopy folder(settingsNaming(otherDevice.portPath(), "Name=" + secondName));
    QVERIFY(folder.isValid());
    std::unique_ptr<ProgramRun> second = startCopy(folder);
    QVERIFY(second);
    const QByteArray expected = "kalvento: another copy is running and takes the remote control at "
                                + QFile::encodeName(box3.socketPath());
    const QByteArray said = second->waitForProgramLine();
    QCOMPARE(programLines(said), QByteArrayList{expected});
    QCOMPARE(socketsInFolder(), (QStringList{u"lircd"_s, u"lircd-box1"_s, u"lircd-box2"_s, u"lircd-box3"_s,
                                             u"lircd-box3.lock"_s}));

    // The first keeps its socket, also once the second has ended.
    const ClientRun run = irsend(box3.socketPath(), {u"SEND_ONCE"_s, u"box3"_s, u"KEY_3"_s});
    QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
    QCOMPARE(box3.device.receive(3, DeviceWait), keyFrame(0x03));
    second->signal(SIGTERM);
    QVERIFY(second->endedInOrder());
    QCOMPARE(box3.markerReceived(), MarkerKey::frame());
    QVERIFY(otherDevice.receiveAvailable().isEmpty());
    QVERIFY(lockLikeDevice.receiveAvailable().isEmpty());
}

void NamedCopiesTest::invalidNameServesNothing_data()
{
    QTest::addColumn<QByteArray>("nameLine");
    QTest::addColumn<QByteArray>("quoted");  // as the message quotes the name; empty when it serves

    QTest::newRow("a space") << QByteArray("Name=box 3") << QByteArray("\"box 3\" is not valid");
    QTest::newRow("empty") << QByteArray("Name=") << QByteArray("name is empty");
    QTest::newRow("leading dot") << QByteArray("Name=.box") << QByteArray("\".box\" is not valid");
    QTest::newRow("leading dash") << QByteArray("Name=-box") << QByteArray("\"-box\" is not valid");
    QTest::newRow("a slash") << QByteArray("Name=rig/box3") << QByteArray("\"rig/box3\" is not valid");
    QTest::newRow("not ASCII") << QByteArray("Name=b\xc3\xb6x") << QByteArray("\"b\xc3\xb6x\" is not valid");
    QTest::newRow("an escape") << QByteArray("Name=box\x1b[2J") << QByteArray("\"box\\x1b[2J\" is not valid");
    QTest::newRow("33 characters") << "Name=" + QByteArray(33, 'b') << QByteArray("longer than 32");
    QTest::newRow("the unnamed copy's remote") << QByteArray("Name=Kalvento")
                                               << QByteArray("\"Kalvento\" is the remote of the copy without a name");
    // Around the edges of what is valid.
    QTest::newRow("32 characters") << "Name=" + QByteArray(32, 'b') << QByteArray();
    QTest::newRow("every kind of character") << QByteArray("Name=Rig_2.box-9") << QByteArray();
    QTest::newRow("spaces around") << QByteArray("Name = box3 ") << QByteArray();
}

void NamedCopiesTest::invalidNameServesNothing()
{
    QFETCH(QByteArray, nameLine);
    QFETCH(QByteArray, quoted);
    PtyDevice device;
    QVERIFY(device.isValid());
    const ProgramCopy folder(settingsNaming(device.portPath(), nameLine));
    QVERIFY(folder.isValid());
    std::unique_ptr<ProgramRun> run = startCopy(folder);
    QVERIFY(run);

    if (quoted.isEmpty()) {
        const QString name = QString::fromUtf8(nameLine.sliced(nameLine.indexOf('=') + 1)).trimmed();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(RemoteControlSocket::path(name)), ProgramWaits::Start);
        QCOMPARE(socketsInFolder(), QStringList{u"lircd-"_s + name});
        run->signal(SIGTERM);
        QVERIFY(run->endedInOrder());
        QCOMPARE(programLines(run->process().readAllStandardError()), QByteArrayList());
        return;
    }
    QByteArray said = run->waitForProgramLine();
    const QByteArrayList lines = programLines(said);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.front().startsWith("kalvento: no remote control: the copy's name ")
                 && lines.front().contains(quoted),
             lines.front().constData());
    QCOMPARE(socketsInFolder(), QStringList());
    const ClientRun list = kalventoctl({u"list"_s});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.out, QByteArray());
    // It still runs, and says nothing more as it ends.
    run->signal(SIGTERM);
    QVERIFY(run->endedInOrder());
    said += run->process().readAllStandardError();
    QCOMPARE(programLines(said), lines);
    QVERIFY(device.receiveAvailable().isEmpty());
}

void NamedCopiesTest::kalventoctlFindsACopyWhateverTheCase()
{
    startRig();
    const ClientRun run = kalventoctl({u"-d"_s, u"BOX2"_s, u"send"_s, u"KEY_2"_s});
    QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
    QCOMPARE(m_rig.at(2)->device.receive(3, DeviceWait), keyFrame(0x02));

    // A name that no copy has: the ones that run are named.
    const ClientRun missing = kalventoctl({u"-d"_s, u"box9"_s, u"send"_s, u"KEY_2"_s});
    QVERIFY(missing.finished);
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.err, QByteArray("kalventoctl: no copy named \"box9\" runs; the copies that run: "
                                     "kalvento, box1, box2, box3\n"));
    for (const auto &copy : m_rig)
        QCOMPARE(copy->markerReceived(), MarkerKey::frame());
}

void NamedCopiesTest::stoppedCopyEndsEveryCommandWithItsStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("printed");  // on standard output

    QTest::newRow("status") << QStringList{u"-d"_s, u"box2"_s, u"status"_s} << QStringList();
    QTest::newRow("send") << QStringList{u"-d"_s, u"box2"_s, u"send"_s, u"KEY_2"_s} << QStringList();
    QTest::newRow("send, expecting an answer")
        << QStringList{u"-d"_s, u"box2"_s, u"send"_s, u"KEY_2"_s, u"--expect"_s, u"."_s} << QStringList();
    QTest::newRow("port") << QStringList{u"-d"_s, u"box2"_s, u"port"_s, u"open"_s} << QStringList();
    QTest::newRow("hold") << QStringList{u"-d"_s, u"box2"_s, u"hold"_s, u"KEY_2"_s, u"--for"_s, u"1"_s}
                          << QStringList();
    // Asked at once, the others answer: the list shows them, and the one that does not.
    QTest::newRow("list") << QStringList{u"list"_s}
                          << QStringList{u"kalvento COM1 closed %0"_s, u"box1 COM1 closed %1"_s,
                                         u"box2 not answering"_s, u"box3 COM1 closed %3"_s};
}

// A copy stopped (kill -STOP) answers nothing: no command waits for it without end.
void NamedCopiesTest::stoppedCopyEndsEveryCommandWithItsStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, printed);
    startRig();
    RigCopy &box2 = *m_rig.at(2);
    box2.run->signal(SIGSTOP);

    const ClientRun run = kalventoctl(arguments + QStringList{u"--timeout"_s, u"0.5"_s});

    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 4);
    QCOMPARE(run.err, "kalventoctl: Kalvento at " + QFile::encodeName(box2.socketPath())
                          + " answered nothing for 0.5 s (not even VERSION); it may be stopped\n");
    for (QString &line : printed) {
        for (int i = 0; i < 4; ++i)
            line.replace(u"%"_s + QString::number(i), m_rig.at(i)->device.portPath());
    }
    QCOMPARE(ClientProcess::linesOf(run.out), printed);
    QVERIFY(box2.device.receiveAvailable().isEmpty());
}

// One log for the rig: box1 runs, box2 starts after the follower, box1 ends; every record names
// its copy, the times never go back, and box1's end is the last of its records.
void NamedCopiesTest::followAllJoinsAndEndsCopies()
{
    RigCopy *box1 = addCopy(u"box1"_s);
    QVERIFY(box1);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(box1->socketPath()), ProgramWaits::Start);
    ClientProcess follower(QStringLiteral(KALVENTOCTL_EXE), {u"follow"_s, u"--all"_s, u"--json"_s});
    const auto records = [&follower] {
        QList<QJsonObject> parsed;
        for (const QString &line : follower.outputLines())
            parsed.append(QJsonDocument::fromJson(line.toUtf8()).object());
        return parsed;
    };
    const auto recorded = [&](const QString &remote, const QString &kind) {
        const QList<QJsonObject> all = records();
        return std::count_if(all.begin(), all.end(), [&](const QJsonObject &record) {
            return record.value(u"remote"_s).toString() == remote && record.value(u"kind"_s).toString() == kind;
        });
    };
    // A key sent before the follower has joined the copy goes unseen: it is sent again until one
    // is seen.
    const auto seenSending = [&](const QString &remote) {
        return QTest::qWaitFor([&] {
            if (recorded(remote, u"sent"_s) > 0)
                return true;
            static_cast<void>(kalventoctl({u"-d"_s, remote, u"send"_s, u"KEY_1"_s}));
            return recorded(remote, u"sent"_s) > 0;
        }, ProgramWaits::Client);
    };
    QVERIFY(seenSending(u"box1"_s));
    RigCopy *box2 = addCopy(u"box2"_s);
    QVERIFY(box2);
    QVERIFY(seenSending(u"box2"_s));

    box1->run->signal(SIGTERM);
    QVERIFY(box1->run->endedInOrder());
    QTRY_COMPARE_WITH_TIMEOUT(recorded(u"box1"_s, u"ended"_s), 1, ProgramWaits::Client);
    // box2 is still followed: one key is enough now.
    const qsizetype box2Keys = recorded(u"box2"_s, u"sent"_s);
    QCOMPARE(kalventoctl({u"-d"_s, u"box2"_s, u"send"_s, u"KEY_2"_s}).exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(recorded(u"box2"_s, u"sent"_s), box2Keys + 1, ProgramWaits::Client);
    QVERIFY(follower.isRunning());

    const QList<QJsonObject> all = records();
    qint64 lastTime = 0;
    bool box1Ended = false;
    for (const QJsonObject &record : all) {
        const QString remote = record.value(u"remote"_s).toString();
        QVERIFY2(remote == u"box1" || remote == u"box2", qPrintable(remote));
        const qint64 time = record.value(u"time"_s).toInteger();
        QCOMPARE_GE(time, lastTime);
        lastTime = time;
        QVERIFY(!(box1Ended && remote == u"box1"));
        box1Ended = box1Ended || (remote == u"box1" && record.value(u"kind"_s).toString() == u"ended");
    }
    QCOMPARE(recorded(u"box2"_s, u"ended"_s), 0);
}

void NamedCopiesTest::namedCopyShowsItsName_data()
{
    QTest::addColumn<QByteArray>("nameLine");
    QTest::addColumn<QString>("handsetTitle");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("named") << QByteArray("Name=box3") << u"box3 — Kalvento"_s << u"box3 — Kalvento"_s;
    QTest::newRow("no name") << QByteArray() << u"Kalvento"_s << QString();
    // The copy has no socket: it is not shown as if it had one.
    QTest::newRow("a name that is not valid") << QByteArray("Name=box 3") << u"Kalvento"_s << QString();
}

void NamedCopiesTest::namedCopyShowsItsName()
{
    QFETCH(QByteArray, nameLine);
    QFETCH(QString, handsetTitle);
    QFETCH(QString, toolTip);
    const QString plainConsoleTitle = [] {
        createForms();
        const QString title = Form2->windowTitle();
        destroyForms();
        return title;
    }();
    writeSettings("[Remote]\n" + nameLine + '\n');
    createForms();

    QCOMPARE(Form1->windowTitle(), handsetTitle);
    const auto *icon = Form1->CoolTrayIcon1->findChild<QSystemTrayIcon *>();
    QVERIFY(icon);
    QCOMPARE(icon->toolTip(), toolTip);
    const QString name = handsetTitle.section(u" — "_s, 0, -2);
    QCOMPARE(Form2->windowTitle(), WindowTitle::withCopyName(plainConsoleTitle, name));

    // The tray menu, which is the handset's too, names the copy in a first line that does
    // nothing; the items the menu has always had follow as ever.
    const QList<QAction *> items = Form1->PopupMenu1->actions();
    const qsizetype firstItem = name.isEmpty() ? 0 : 2;
    QCOMPARE(items.at(firstItem), Form1->ShowRemote1);
    if (!name.isEmpty()) {
        QCOMPARE(items.at(0)->text(), toolTip);
        QVERIFY(!items.at(0)->isEnabled());
        QVERIFY(items.at(1)->isSeparator());
    }
    // The icon carries the badge of a named copy only.
    const auto picture = [](const QIcon &from) {
        return from.pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    QCOMPARE(picture(icon->icon()) == picture(SkinPictures::trayIconSet()), name.isEmpty());
}

void NamedCopiesTest::consoleTitleCarriesTheName_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("named");  // for box3

    QTest::newRow("the program's title") << u"Kalvento"_s << u"box3 — Kalvento"_s;
    QTest::newRow("ending with the program's title") << u"Debug console — Kalvento"_s
                                                     << u"Debug console — box3 — Kalvento"_s;
    QTest::newRow("without the program's title") << u"Form2"_s << u"Form2 — box3 — Kalvento"_s;
    QTest::newRow("the program's title within a word") << u"NotKalvento"_s
                                                       << u"NotKalvento — box3 — Kalvento"_s;
}

void NamedCopiesTest::consoleTitleCarriesTheName()
{
    QFETCH(QString, plain);
    QFETCH(QString, named);
    QCOMPARE(WindowTitle::withCopyName(plain, u"box3"), named);
    QCOMPARE(WindowTitle::withCopyName(plain, {}), plain);
}

KALVENTO_TEST_MAIN(NamedCopiesTest)
#include "tst_named_copies.moc"
