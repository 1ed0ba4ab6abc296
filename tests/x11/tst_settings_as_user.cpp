// The program installed the way a package installs it: run from a folder its user cannot write
// to, by an unprivileged user (the test drops root's rights with setpriv), in a real window
// system (Xvfb with trayer as the notification area, xdotool as the user).

#include "program_run.h"
#include "program_waits.h"
#include "program_windows.h"
#include "test_user.h"
#include "x_session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

XSession *g_session = nullptr;

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program copied into a folder of its own, with a home folder for its user.
class Installation {
public:
    explicit Installation(const TestUser &user)
        : m_user(user)
    {
        // Every folder on the way must be open to the user.
        QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                             | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                             | QFile::ExeOther);
        QDir(m_root.path()).mkdir(u"bin"_s);
        QDir(m_root.path()).mkdir(u"home"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(m_root.path()).mkdir(u"home/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(builtProgram(), program());
        for (const QString &folder : {home(), QString(home() + u"/runtime"_s)})
            user.own(folder);
    }

    ~Installation()
    {
        // Without root's rights a read-only program folder could not be emptied at removal.
        m_user.give(programFolder(), true);
    }

    QString programFolder() const { return m_root.filePath(u"bin"_s); }
    QString program() const { return programFolder() + u"/kalvento"_s; }
    QString besideProgram() const { return programFolder() + u"/kalvento.ini"_s; }
    QString home() const { return m_root.filePath(u"home"_s); }
    QString configHome() const { return home() + u"/config"_s; }
    QString usersFile() const { return configHome() + u"/kalvento/kalvento.ini"_s; }

private:
    TestUser m_user;
    QTemporaryDir m_root;
};

// Starts the installed program as the user, in the session's display, with the user's own
// home, configuration and runtime folders.
bool startAsUser(ProgramRun &run, const Installation &installation)
{
    for (const QString &name : {u"XAUTHORITY"_s, u"DBUS_SESSION_BUS_ADDRESS"_s})
        run.removeEnvironmentVariable(name);
    run.setEnvironmentVariable(u"HOME"_s, installation.home());
    run.setEnvironmentVariable(u"XDG_CONFIG_HOME"_s, installation.configHome());
    run.setEnvironmentVariable(u"XDG_RUNTIME_DIR"_s, installation.home() + u"/runtime"_s);
    return startOnDisplay(*g_session, run);
}

} // namespace

class SettingsAsUserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void settingsOfAnInstalledProgram_data();
    void settingsOfAnInstalledProgram();
    void windowClassIsTheDesktopEntrys();

private:
    TestUser m_user;
};

void SettingsAsUserTest::initTestCase()
{
    KALVENTO_REQUIRE_X_SESSION(*g_session);
    const auto user = TestUser::find();
    KALVENTO_REQUIRE(user, u"running as root, but there is no user \"nobody\" to run the program as"_s);
    m_user = *user;
    if (m_user.uid) {
        const QString noSetpriv = missingTool(u"setpriv"_s, u"util-linux"_s);
        KALVENTO_REQUIRE(noSetpriv.isEmpty(), noSetpriv);
    }
}

void SettingsAsUserTest::settingsOfAnInstalledProgram_data()
{
    QTest::addColumn<bool>("usersFolder");          // the program's folder is the user's to write
    QTest::addColumn<QByteArray>("besideProgram");  // kalvento.ini beside the program, null for none
    QTest::addColumn<QPoint>("start");              // where the handset shows

    QTest::newRow("read-only folder") << false << QByteArray() << QPoint(60, 60);
    QTest::newRow("read-only folder with an administrator's file")
            << false << QByteArray("[Devices]\nCOM1=/dev/ttyUSB0\n\n[Form]\nLeft=150\nTop=90\n") << QPoint(150, 90);
    QTest::newRow("folder of the user's own") << true << QByteArray("[Form]\nLeft=120\nTop=70\n") << QPoint(120, 70);
}

void SettingsAsUserTest::settingsOfAnInstalledProgram()
{
    QFETCH(bool, usersFolder);
    QFETCH(QByteArray, besideProgram);
    QFETCH(QPoint, start);
    Installation installation(m_user);
    if (!besideProgram.isNull()) {
        QFile file(installation.besideProgram());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(besideProgram) == besideProgram.size());
        // In a folder of the user's own, the file is the user's too; an administrator's is not.
        if (usersFolder)
            QVERIFY(m_user.own(installation.besideProgram()));
    }
    QVERIFY(m_user.give(installation.programFolder(), usersFolder));
    QCOMPARE(m_user.mayWrite(installation.programFolder()), usersFolder);

    ProgramRun run(installation.program(), m_user.launcher());
    QVERIFY(startAsUser(run, installation));
    const ProgramWindows windows(*g_session, run.pid());

    // Up without a message box: the handset and the tray icon are all the program shows.
    QVERIFY(QTest::qWaitFor([&] { return !windows.handset().isEmpty() && windows.trayIcon(); },
                            ProgramWaits::Start));
    QCOMPARE(windows.visible().size(), 2);
    QCOMPARE(windows.handsetGeometry().topLeft(), start);

    // Moved, then "Exit": the program ends and the position is saved in the file in use, even
    // when the program's folder has become the user's to write during the run.
    const QPoint body = start + ProgramWindows::HandsetBody;
    g_session->drag(body, body + QPoint(30, 20));
    QVERIFY(QTest::qWaitFor([&] { return windows.handsetGeometry().topLeft() == start + QPoint(30, 20); },
                            ProgramWaits::WindowChange));
    if (!usersFolder)
        QVERIFY(m_user.give(installation.programFolder(), true));
    QVERIFY(windows.chooseFromTrayMenu({u"Up"_s, u"Return"_s}));
    QVERIFY(run.endedInOrder());

    const QString inUse = usersFolder ? installation.besideProgram() : installation.usersFile();
    const QByteArray saved = contentsOf(inUse);
    const QPoint end = start + QPoint(30, 20);
    const QByteArray position = "[Form]\nLeft=" + QByteArray::number(end.x()) + "\nTop="
                                + QByteArray::number(end.y()) + '\n';
    QVERIFY2(saved.contains(position), saved.constData());
    if (usersFolder) {
        QVERIFY(!QFileInfo::exists(installation.configHome()));
    } else {
        // The administrator's file stays as it was, and its devices reach the user's file.
        QCOMPARE(contentsOf(installation.besideProgram()), besideProgram);
        if (besideProgram.contains("[Devices]"))
            QVERIFY(saved.startsWith("[Devices]\nCOM1=/dev/ttyUSB0\n"));
        const QStringList files = besideProgram.isNull() ? QStringList{u"kalvento"_s}
                                                         : QStringList{u"kalvento"_s, u"kalvento.ini"_s};
        QCOMPARE(QDir(installation.programFolder()).entryList(QDir::Files), files);
    }
}

void SettingsAsUserTest::windowClassIsTheDesktopEntrys()
{
    // Desktops match a running window to its menu entry by StartupWMClass.
    const QSettings entry(QStringLiteral(KALVENTO_DESKTOP_ENTRY), QSettings::IniFormat);
    const QString windowClass = entry.value(u"Desktop Entry/StartupWMClass"_s).toString();
    QVERIFY(!windowClass.isEmpty());
    Installation installation(m_user);
    QVERIFY(m_user.give(installation.programFolder(), false));
    ProgramRun run(installation.program(), m_user.launcher());
    QVERIFY(startAsUser(run, installation));
    const ProgramWindows windows(*g_session, run.pid());
    QVERIFY(QTest::qWaitFor([&] { return !windows.handset().isEmpty(); }, ProgramWaits::Start));

    const QStringList ofClass =
            g_session->xdotool({u"search"_s, u"--onlyvisible"_s, u"--class"_s, u"^%1$"_s.arg(windowClass)})
                    .split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(ofClass.contains(windows.handset()), qPrintable(windowClass));
}

KALVENTO_X11_TEST_MAIN(SettingsAsUserTest, g_session)

#include "tst_settings_as_user.moc"
