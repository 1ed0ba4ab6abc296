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
                        QDir::homePath()});
    }();
    return chosen;
}

void SettingsFile::usePath(const QString &path)
{
    if (pathIsChosen())
        qFatal("SettingsFile::usePath: the settings file of this run is chosen already");
    handedInPath() = path;
}

QString SettingsFile::pathFor(const Place &place)
{
    const QString besideExecutable = place.executableFolder + u'/' + FileName.toString();
    if (place.executableFolderWritable)
        return besideExecutable;

    const QString folder = configHomeOf(place) + u'/' + ConfigFolderName.toString();
    const QString own = folder + u'/' + FileName.toString();
    if (makeFolder(folder) && !QFileInfo::exists(own) && QFileInfo(besideExecutable).isFile())
        copyDefaults(besideExecutable, own);
    return own;
}
