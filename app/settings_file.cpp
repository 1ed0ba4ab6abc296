#include "app/settings_file.h"

#include "app/regular_file.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// The XDG base directory rule: an unset, empty or relative XDG_CONFIG_HOME means ~/.config.
QString configHomeOf(const SettingsFile::Place &place)
{
    if (!place.configHome.isEmpty() && QDir::isAbsolutePath(place.configHome))
        return place.configHome;
    return place.home + u"/.config"_s;
}

// Creates the folder and its missing parents, each private to the user as the XDG rule asks.
bool makeFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath() || !makeFolder(parent))
        return false;
    // Another instance starting at the same moment may have made it in between.
    return QDir().mkdir(info.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
           || QFileInfo(folder).isDir();
}

// An administrator's defaults for new users: kalvento/kalvento.ini in the first folder of
// XDG_CONFIG_DIRS that has one, otherwise the file beside the executable; empty for none.
QString defaultsFor(const SettingsFile::Place &place, const QString &besideExecutable)
{
    const QString list = place.configDirs.isEmpty() ? u"/etc/xdg"_s : place.configDirs;
    for (const QString &folder : list.split(u':', Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(folder))
            continue;
        const QString defaults = folder + u'/' + SettingsFile::ConfigFolderName.toString() + u'/'
            + SettingsFile::FileName.toString();
        if (QFileInfo(defaults).isFile())
            return defaults;
    }
    return QFileInfo(besideExecutable).isFile() ? besideExecutable : QString();
}

void copyDefaults(const QString &from, const QString &to)
{
    // Read as the settings file itself is: something other than a regular file in its place
    // (a FIFO) would make the program wait at start-up.
    const RegularFile::Contents source = RegularFile::read(from);
    if (source.state != RegularFile::Contents::Read)
        return;
    const QByteArray &contents = source.bytes;
    // The contents only, not the file: the user's copy gets the user's own permissions, so an
    // administrator's write-protected file does not make the copy write-protected.
    QSaveFile copy(to);
    if (copy.open(QIODevice::WriteOnly) && copy.write(contents) == contents.size())
        copy.commit();
}

// The path a test handed in, empty for none; set before the first path() only.
QString &handedInPath()
{
    static QString handedIn;
    return handedIn;
}

QString &instanceName()
{
    static QString name;
    return name;
}

std::atomic<bool> &pathIsChosen()
{
    static std::atomic<bool> chosen = false;
    return chosen;
}

} // namespace

QString SettingsFile::path()
{
    // Chosen once: a folder's permissions or the environment changing during a run must not
    // split the settings between two files.
    static const QString chosen = [] {
        pathIsChosen() = true;
        if (!handedInPath().isEmpty())
            return handedInPath();
        const QString folder = QCoreApplication::applicationDirPath();
        return pathFor({folder, isWritableFolder(folder), qEnvironmentVariable("XDG_CONFIG_HOME"),
                        QDir::homePath(), isInstallFolder(folder),
                        qEnvironmentVariable("XDG_CONFIG_DIRS"), instanceName()});
    }();
    return chosen;
}

void SettingsFile::usePath(const QString &path)
{
    if (pathIsChosen())
        qFatal("SettingsFile::usePath: the settings file of this run is chosen already");
    handedInPath() = path;
}

void SettingsFile::useInstance(const QString &name)
{
    if (pathIsChosen())
        qFatal("SettingsFile::useInstance: the settings file of this run is chosen already");
    instanceName() = name;
}

QString SettingsFile::instance()
{
    return instanceName();
}

QString SettingsFile::fileNameOf(const QString &instance)
{
    return instance.isEmpty() ? FileName.toString() : instance + u".ini"_s;
}

QString SettingsFile::pathFor(const Place &place)
{
    // The administrator's defaults beside the executable are kalvento.ini, whichever file this
    // run's is.
    const QString besideExecutable = place.executableFolder + u'/' + FileName.toString();
    if (place.executableFolderWritable && !place.installed)
        return place.executableFolder + u'/' + fileNameOf(place.instance);

    const QString folder = configHomeOf(place) + u'/' + ConfigFolderName.toString();
    const QString own = folder + u'/' + fileNameOf(place.instance);
    if (makeFolder(folder) && !QFileInfo::exists(own)) {
        if (const QString defaults = defaultsFor(place, besideExecutable); !defaults.isEmpty())
            copyDefaults(defaults, own);
    }
    return own;
}

bool SettingsFile::isInstallFolder(const QString &folder)
{
    const QString installFolder = QFileInfo(QStringLiteral(KALVENTO_INSTALL_BINDIR)).canonicalFilePath();
    return !installFolder.isEmpty() && QFileInfo(folder).canonicalFilePath() == installFolder;
}
