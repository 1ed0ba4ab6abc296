// A settings file the program cannot write is reported at start, and again at "Exit", however it
// is kept from being written: by its mode, by the system (an immutable file, a read-only mount:
// root cannot write there either, whatever the mode says) or by its folder, which must take the
// new file and its rename. The file holds just what start-up and "Exit" save, so no write would
// change it: the program must judge the file as a real write would find it.
//
// The program's start-up runs in a process of its own (startup_run), so that it can run as
// another user (a folder's permissions do not bind root) or in a mount namespace of its own.

#include "program_run.h"
#include "program_waits.h"
#include "test_requirement.h"
#include "test_user.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray saved = "[Port]\nCOM=1\n\n[Form]\nLeft=100\nTop=80\n";

constexpr QFile::Permissions readableByAll = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

[[nodiscard]] bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestUnwritableSettings : public QObject {
    Q_OBJECT
public:
    enum class Obstacle {
        None,
        ReadOnlyMode,
        ImmutableFile,
        ReadOnlyMount,
        FolderWithoutWritePermission,
    };
    Q_ENUM(Obstacle)

private Q_SLOTS:
    void reportedAtStartAndAtExit_data();
    void reportedAtStartAndAtExit();
};

void TestUnwritableSettings::reportedAtStartAndAtExit_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    // Nothing in the way: nothing is shown (the run itself shows what it catches).
    QTest::newRow("writable file") << Obstacle::None;
    QTest::newRow("mode 0444") << Obstacle::ReadOnlyMode;
    QTest::newRow("immutable file (chattr +i)") << Obstacle::ImmutableFile;
    QTest::newRow("read-only bind mount") << Obstacle::ReadOnlyMount;
    QTest::newRow("folder without write permission for the user") << Obstacle::FolderWithoutWritePermission;
}

void TestUnwritableSettings::reportedAtStartAndAtExit()
{
    QFETCH(Obstacle, obstacle);

    // Every folder on the way is open to another user; the checkout's may not be.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QFile::setPermissions(root.path(), readableByAll | QFile::WriteOwner));
    const QString program = root.filePath(u"startup_run"_s);
    QVERIFY(QFile::copy(QStringLiteral(STARTUP_RUN), program));
    QVERIFY(QFile::setPermissions(program, readableByAll));
    const QString folder = root.filePath(u"settings"_s);
    QVERIFY(QDir(root.path()).mkdir(u"settings"_s));
    QVERIFY(QFile::setPermissions(folder, readableByAll | QFile::WriteOwner));
    const QString path = folder + u"/kalvento.ini"_s;
    QVERIFY(writeFile(path, saved));

    bool immutable = false;
    const auto restore = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(u"chattr"_s, {u"-i"_s, path});
        QFile::setPermissions(folder, readableByAll | QFile::WriteOwner);
    });

    QStringList launcher;
    switch (obstacle) {
    case Obstacle::None:
        break;
    case Obstacle::ReadOnlyMode:
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        break;
    case Obstacle::ImmutableFile:
        KALVENTO_REQUIRE(missingTool(u"chattr"_s, u"e2fsprogs"_s).isEmpty(), missingTool(u"chattr"_s, u"e2fsprogs"_s));
        immutable = QProcess::execute(u"chattr"_s, {u"+i"_s, path}) == 0;
        KALVENTO_REQUIRE(immutable, u"chattr +i failed: an immutable file takes root (CAP_LINUX_IMMUTABLE) and a "
                                    "file system that keeps the flag"_s);
        break;
    case Obstacle::ReadOnlyMount: {
        KALVENTO_REQUIRE(missingTool(u"unshare"_s, u"util-linux"_s).isEmpty(), missingTool(u"unshare"_s, u"util-linux"_s));
        // The settings folder mounted read-only over itself, in a mount namespace of the run's own.
        launcher = QStringList{u"unshare"_s, u"--mount"_s};
        if (::geteuid() != 0)
            launcher << u"--map-root-user"_s;
        launcher << QStringList{u"--"_s, u"sh"_s, u"-c"_s, uR"(mount --bind -o ro "$1" "$1" && shift && exec "$@")"_s,
                                u"sh"_s, folder};
        KALVENTO_REQUIRE(QProcess::execute(launcher.first(), launcher.sliced(1) + QStringList{u"true"_s}) == 0,
                         u"a read-only bind mount in a mount namespace of its own takes root or user namespaces"_s);
        break;
    }
    case Obstacle::FolderWithoutWritePermission: {
        const std::optional<TestUser> user = TestUser::find();
        KALVENTO_REQUIRE(user, u"running the program as another user takes the user nobody"_s);
        KALVENTO_REQUIRE(!user->uid || missingTool(u"setpriv"_s, u"util-linux"_s).isEmpty(),
                         missingTool(u"setpriv"_s, u"util-linux"_s));
        // The file is the user's to write; only its folder refuses the new file and the rename.
        QVERIFY(user->own(path));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(folder, readableByAll));
        launcher = user->launcher();
        break;
    }
    }

    ProgramRun run(program, launcher);
    run.setEnvironmentVariable(u"KALVENTO_TEST_SETTINGS"_s, path);
    run.keepOutput();
    QVERIFY(run.start());
    QTRY_VERIFY_WITH_TIMEOUT(run.process().state() == QProcess::NotRunning, ProgramWaits::Start);
    const QByteArray errors = run.process().readAllStandardError();
    QVERIFY2(run.process().exitStatus() == QProcess::NormalExit && run.process().exitCode() == 0,
             errors.constData());

    const QString failure = u"Unable to write to %1."_s.arg(QDir::toNativeSeparators(path));
    const QStringList expected = obstacle == Obstacle::None
            ? QStringList()
            : QStringList{u"start: "_s + failure, u"exit: "_s + failure};
    QCOMPARE(QString::fromUtf8(run.process().readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), expected);
    QCOMPARE(readFile(path), saved);
}

QTEST_GUILESS_MAIN(TestUnwritableSettings)
#include "tst_unwritable_settings.moc"
