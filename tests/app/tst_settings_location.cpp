// Where the settings file lives: beside the executable when the user may write there and the
// program is not installed, otherwise in the user's configuration folder, started from an
// administrator's defaults (in XDG_CONFIG_DIRS, or beside the executable). The folders are real; whether the executable's folder is writable is given, since
// the tests may run as root (the real case of another user runs in tests/x11).

#include "app/ini_file.h"
#include "app/settings_file.h"
#include "test_requirement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

[[nodiscard]] bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The contents of the file, or a null array when there is no such file.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray administratorsFile = "[Devices]\nCOM1=/dev/ttyUSB0\n\n[Form]\nLeft=200\nTop=100\n";

QString writeFailure(const QString &path)
{
    try {
        TIniFile settings(path);
        settings.WriteInteger(SettingsFile::FormSection, SettingsFile::LeftKey, 1);
    } catch (const EIniFileError &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

class TestSettingsLocation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();

    void place_data();
    void place();
    void defaultsForNewUsers_data();
    void defaultsForNewUsers();
    void administratorsFileIsCopiedOnce();
    void instanceHasAFileOfItsOwn_data();
    void instanceHasAFileOfItsOwn();
    void copyIsTheUsersToWrite();
    void writeFailureNamesThePathInUse_data();
    void writeFailureNamesThePathInUse();

    void writableFolder_data();
    void writableFolder();
    void programKeepsOnePathForTheRun();
    void buildFolderIsNoInstallFolder();

private:
    // "@exe", "@home", "@config" and "@system" in a text stand for the test's folders.
    QString resolved(QString text) const;
    SettingsFile::Place placeFor(bool executableFolderWritable, const QString &configHome,
                                 bool installed = false, const QString &configDirs = {},
                                 const QString &instance = {}) const;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_exe;     // the executable's folder
    QString m_home;    // the user's home
    QString m_config;  // where XDG_CONFIG_HOME points when set; not yet there
    QString m_system;  // holds the folders XDG_CONFIG_DIRS names
};

void TestSettingsLocation::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_exe = m_root->filePath(u"bin"_s);
    m_home = m_root->filePath(u"home"_s);
    m_config = m_root->filePath(u"xdg/config"_s);
    m_system = m_root->filePath(u"system"_s);
    QVERIFY(QDir().mkpath(m_exe));
    QVERIFY(QDir().mkpath(m_home));
}

QString TestSettingsLocation::resolved(QString text) const
{
    return text.replace(u"@exe"_s, m_exe).replace(u"@home"_s, m_home).replace(u"@config"_s, m_config)
        .replace(u"@system"_s, m_system);
}

SettingsFile::Place TestSettingsLocation::placeFor(bool executableFolderWritable, const QString &configHome,
                                                   bool installed, const QString &configDirs,
                                                   const QString &instance) const
{
    // An empty XDG_CONFIG_DIRS would mean /etc/xdg, which belongs to the machine, not the test.
    const QString dirs = configDirs.isEmpty() ? m_system + u"/none"_s : resolved(configDirs);
    return {m_exe, executableFolderWritable, resolved(configHome), m_home, installed, dirs, instance};
}

void TestSettingsLocation::place_data()
{
    QTest::addColumn<bool>("writable");           // the executable's folder, by the user
    QTest::addColumn<bool>("installed");          // the executable's folder is its install folder
    QTest::addColumn<QString>("configHome");      // XDG_CONFIG_HOME, empty when unset
    QTest::addColumn<QByteArray>("besideExecutable");  // kalvento.ini there, null for none
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("contents");     // of the expected file, null for none

    const QByteArray none;
    const QString beside = u"@exe/kalvento.ini"_s;
    const QString inDotConfig = u"@home/.config/kalvento/kalvento.ini"_s;
    const QString inConfigHome = u"@config/kalvento/kalvento.ini"_s;

    QTest::newRow("writable folder") << true << false << QString() << none << beside << none;
    QTest::newRow("writable folder with a file, XDG_CONFIG_HOME set")
            << true << false << u"@config"_s << administratorsFile << beside << administratorsFile;
    QTest::newRow("read-only folder, XDG_CONFIG_HOME unset")
            << false << false << QString() << none << inDotConfig << none;
    QTest::newRow("read-only folder, XDG_CONFIG_HOME set")
            << false << false << u"@config"_s << none << inConfigHome << none;
    QTest::newRow("read-only folder, XDG_CONFIG_HOME relative")
            << false << false << u"xdg/config"_s << none << inDotConfig << none;
    QTest::newRow("read-only folder with an administrator's file")
            << false << false << QString() << administratorsFile << inDotConfig << administratorsFile;
    QTest::newRow("read-only folder with an administrator's file, XDG_CONFIG_HOME set")
            << false << false << u"@config"_s << administratorsFile << inConfigHome << administratorsFile;
    // Root may write to the install folder; an installed program still keeps out of it.
    QTest::newRow("installed program, folder writable (root)")
            << true << true << QString() << none << inDotConfig << none;
    QTest::newRow("installed program with an administrator's file, folder writable (root)")
            << true << true << u"@config"_s << administratorsFile << inConfigHome << administratorsFile;
    QTest::newRow("installed program, folder read-only")
            << false << true << QString() << none << inDotConfig << none;
}

void TestSettingsLocation::place()
{
    QFETCH(bool, writable);
    QFETCH(bool, installed);
    QFETCH(QString, configHome);
    QFETCH(QByteArray, besideExecutable);
    QFETCH(QString, expected);
    QFETCH(QByteArray, contents);
    const QString besidePath = m_exe + u"/kalvento.ini"_s;
    if (!besideExecutable.isNull())
        QVERIFY(writeFile(besidePath, besideExecutable));

    const QString path = SettingsFile::pathFor(placeFor(writable, configHome, installed));

    QCOMPARE(path, resolved(expected));
    QCOMPARE(contentsOf(path), contents);
    QCOMPARE(contentsOf(besidePath), besideExecutable);
    if (path == besidePath) {
        // Nothing is made for the user when the program keeps its settings beside itself.
        QVERIFY(!QFileInfo::exists(m_home + u"/.config"_s));
        QVERIFY(!QFileInfo::exists(m_config));
    } else {
        // The folder is there for the first write, private to the user.
        const QFileInfo folder(QFileInfo(path).absolutePath());
        QVERIFY(folder.isDir());
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                         | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        TIniFile settings(path);
        settings.WriteInteger(SettingsFile::PortSection, SettingsFile::PortKey, 3);
        QCOMPARE(settings.ReadInteger(SettingsFile::PortSection, SettingsFile::PortKey, 0), 3);
        QCOMPARE(contentsOf(besidePath), besideExecutable);
    }
}

void TestSettingsLocation::defaultsForNewUsers_data()
{
    QTest::addColumn<QString>("configDirs");          // XDG_CONFIG_DIRS
    QTest::addColumn<QStringList>("defaultsIn");      // folders with kalvento/kalvento.ini
    QTest::addColumn<bool>("besideExecutable");       // a kalvento.ini there too
    QTest::addColumn<QString>("expected");            // whose defaults the user's file starts as

    const QString first = u"@system/first"_s;
    const QString second = u"@system/second"_s;
    const QString dirs = first + u':' + second;
    const QString beside = u"@exe"_s;
    QTest::newRow("only folder with defaults") << first << QStringList{first} << false << first;
    QTest::newRow("second folder of the list") << dirs << QStringList{second} << false << second;
    QTest::newRow("first one found") << dirs << QStringList{first, second} << false << first;
    QTest::newRow("before the file beside the executable") << dirs << QStringList{second} << true << second;
    QTest::newRow("beside the executable when no folder has defaults") << dirs << QStringList{} << true << beside;
    QTest::newRow("empty and relative entries passed over")
            << u"::system/first:"_s + second << QStringList{first, second} << false << second;
    QTest::newRow("no defaults") << dirs << QStringList{} << false << QString();
}

void TestSettingsLocation::defaultsForNewUsers()
{
    QFETCH(QString, configDirs);
    QFETCH(QStringList, defaultsIn);
    QFETCH(bool, besideExecutable);
    QFETCH(QString, expected);
    // Each file names its folder, so that the copy tells whose it is.
    const auto defaultsOf = [](const QString &folder) -> QByteArray {
        return "[Devices]\nCOM1=" + folder.toUtf8() + '\n';
    };
    for (const QString &folder : defaultsIn) {
        const QString file = resolved(folder) + u"/kalvento/kalvento.ini"_s;
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QVERIFY(writeFile(file, defaultsOf(folder)));
    }
    if (besideExecutable)
        QVERIFY(writeFile(m_exe + u"/kalvento.ini"_s, defaultsOf(u"@exe"_s)));
    // A relative entry in the list would be found from the current folder.
    const QString current = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_root->path()));
    const auto goBack = qScopeGuard([&current] { QDir::setCurrent(current); });

    // An installed program run by root, whose folder is writable, as for a new user.
    const QString path = SettingsFile::pathFor(placeFor(true, QString(), true, configDirs));

    QCOMPARE(path, m_home + u"/.config/kalvento/kalvento.ini"_s);
    QCOMPARE(contentsOf(path), expected.isEmpty() ? QByteArray() : defaultsOf(expected));
}

void TestSettingsLocation::administratorsFileIsCopiedOnce()
{
    const QString besidePath = m_exe + u"/kalvento.ini"_s;
    QVERIFY(writeFile(besidePath, administratorsFile));

    // First start: the user's file starts as the administrator's; the user moves the handset.
    const QString path = SettingsFile::pathFor(placeFor(false, QString()));
    QCOMPARE(contentsOf(path), administratorsFile);
    TIniFile(path).WriteInteger(SettingsFile::FormSection, SettingsFile::LeftKey, 333);
    const QByteArray users = "[Devices]\nCOM1=/dev/ttyUSB0\n\n[Form]\nLeft=333\nTop=100\n";
    QCOMPARE(contentsOf(path), users);

    // The administrator changes the defaults; the next start keeps the user's file as it is.
    const QByteArray newDefaults = "[Devices]\nCOM1=/dev/ttyACM0\n";
    QVERIFY(writeFile(besidePath, newDefaults));
    QCOMPARE(SettingsFile::pathFor(placeFor(false, QString())), path);
    QCOMPARE(contentsOf(path), users);
    QCOMPARE(contentsOf(besidePath), newDefaults);
}

void TestSettingsLocation::instanceHasAFileOfItsOwn_data()
{
    QTest::addColumn<bool>("writable");      // the executable's folder, by the user
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("configDirs");  // with an administrator's kalvento/kalvento.ini
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("contents");  // of the expected file, null for none

    const QByteArray none;
    const QString system = u"@system/xdg"_s;
    const QByteArray systemDefaults = "[Devices]\nCOM1=/dev/ttyS9\n";
    QTest::newRow("writable folder") << true << false << QString() << u"@exe/box3.ini"_s << none;
    QTest::newRow("read-only folder, defaults beside the executable")
        << false << false << QString() << u"@home/.config/kalvento/box3.ini"_s << administratorsFile;
    QTest::newRow("installed, an administrator's defaults")
        << true << true << system << u"@home/.config/kalvento/box3.ini"_s << systemDefaults;
}

void TestSettingsLocation::instanceHasAFileOfItsOwn()
{
    QFETCH(bool, writable);
    QFETCH(bool, installed);
    QFETCH(QString, configDirs);
    QFETCH(QString, expected);
    QFETCH(QByteArray, contents);
    const QString besidePath = m_exe + u"/kalvento.ini"_s;
    QVERIFY(writeFile(besidePath, administratorsFile));
    if (!configDirs.isEmpty()) {
        QVERIFY(QDir().mkpath(resolved(configDirs) + u"/kalvento"_s));
        QVERIFY(writeFile(resolved(configDirs) + u"/kalvento/kalvento.ini"_s, contents));
    }
    // The user's own kalvento.ini, already changed, is the copy without a name's, not a default.
    const QString usersOwn = m_home + u"/.config/kalvento/kalvento.ini"_s;
    QVERIFY(QDir().mkpath(QFileInfo(usersOwn).absolutePath()));
    QVERIFY(writeFile(usersOwn, "[Remote]\nName=box1\n"));

    const QString path = SettingsFile::pathFor(placeFor(writable, QString(), installed, configDirs, u"box3"_s));
    QCOMPARE(path, resolved(expected));
    QCOMPARE(contentsOf(path), contents);
    QCOMPARE(contentsOf(besidePath), administratorsFile);
    QCOMPARE(contentsOf(usersOwn), QByteArray("[Remote]\nName=box1\n"));
    // The program's own copy keeps its file.
    QCOMPARE(SettingsFile::pathFor(placeFor(writable, QString(), installed, configDirs)),
             writable && !installed ? besidePath : usersOwn);
}

void TestSettingsLocation::copyIsTheUsersToWrite()
{
    const QString besidePath = m_exe + u"/kalvento.ini"_s;
    QVERIFY(writeFile(besidePath, administratorsFile));
    QVERIFY(QFile::setPermissions(besidePath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    const QString path = SettingsFile::pathFor(placeFor(false, QString()));
    TIniFile(path).WriteInteger(SettingsFile::FormSection, SettingsFile::TopKey, 77);

    QCOMPARE(TIniFile(path).ReadInteger(SettingsFile::FormSection, SettingsFile::TopKey, 0), 77);
    QCOMPARE(TIniFile(path).ReadString(SettingsFile::DevicesSection, u"COM1", QString()), u"/dev/ttyUSB0"_s);
    QCOMPARE(contentsOf(besidePath), administratorsFile);
}

void TestSettingsLocation::writeFailureNamesThePathInUse_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("folderBlocked");  // a file stands where the user's folder would go

    QTest::newRow("read-only file in a writable folder") << true << u"@exe/kalvento.ini"_s << false;
    QTest::newRow("read-only file of the user's") << false << u"@config/kalvento/kalvento.ini"_s << false;
    QTest::newRow("user's folder cannot be made") << false << u"@config/kalvento/kalvento.ini"_s << true;
}

void TestSettingsLocation::writeFailureNamesThePathInUse()
{
    QFETCH(bool, writable);
    QFETCH(QString, expected);
    QFETCH(bool, folderBlocked);
    const QString path = resolved(expected);
    const QByteArray before = folderBlocked ? QByteArray() : QByteArray("[Port]\nCOM=2\n");
    if (folderBlocked) {
        QVERIFY(QDir().mkpath(QFileInfo(m_config).absolutePath()));
        QVERIFY(writeFile(m_config, "not a folder"));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(writeFile(path, before));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }

    QCOMPARE(SettingsFile::pathFor(placeFor(writable, u"@config"_s)), path);
    QCOMPARE(writeFailure(path), u"Unable to write to "_s + path);
    QCOMPARE(contentsOf(path), before);
}

void TestSettingsLocation::writableFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("writable");

    QTest::newRow("folder of the user's") << u"@home"_s << true;
    QTest::newRow("missing folder") << u"@home/missing"_s << false;
    QTest::newRow("read-only folder") << u"@home/read-only"_s << false;
}

void TestSettingsLocation::writableFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, writable);
    const QString readOnly = m_home + u"/read-only"_s;
    QVERIFY(QDir().mkdir(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    // Permissions do not bind root, but an immutable folder binds everyone.
    bool immutable = false;
    const auto restore = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(u"chattr"_s, {u"-i"_s, readOnly});
    });
    if (resolved(folder) == readOnly && ::geteuid() == 0) {
        KALVENTO_REQUIRE(missingTool(u"chattr"_s, u"e2fsprogs"_s).isEmpty(), missingTool(u"chattr"_s, u"e2fsprogs"_s));
        immutable = QProcess::execute(u"chattr"_s, {u"+i"_s, readOnly}) == 0;
        KALVENTO_REQUIRE(immutable, u"chattr +i failed: an immutable folder takes root (CAP_LINUX_IMMUTABLE) and "
                                    "a file system that keeps the flag"_s);
    }

    QCOMPARE(SettingsFile::isWritableFolder(resolved(folder)), writable);
}

void TestSettingsLocation::programKeepsOnePathForTheRun()
{
    // The test's own folder in the build tree is the user's to write: the file lives beside it.
    const QString path = SettingsFile::path();
    QCOMPARE(path, QCoreApplication::applicationDirPath() + u"/kalvento.ini"_s);

    // Once the folder is no longer the user's to write, the run still keeps to the same file.
    // (Root may write anyway; tests/x11 changes the folder under a real user's run.)
    const QString folder = QCoreApplication::applicationDirPath();
    const auto permissions = QFileInfo(folder).permissions();
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    qputenv("XDG_CONFIG_HOME", m_config.toLocal8Bit());
    const QString later = SettingsFile::path();
    QVERIFY(QFile::setPermissions(folder, permissions));
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(later, path);
}

void TestSettingsLocation::buildFolderIsNoInstallFolder()
{
    // The test runs from the build tree; the folder it would be installed into is not that.
    QVERIFY(!SettingsFile::isInstallFolder(QCoreApplication::applicationDirPath()));
    QVERIFY(!SettingsFile::isInstallFolder(m_exe));
}

QTEST_GUILESS_MAIN(TestSettingsLocation)
#include "tst_settings_location.moc"
