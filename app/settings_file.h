#pragma once
// Where the program keeps its settings, and the names inside the file.

#include <QString>
#include <QStringView>

namespace SettingsFile {

// The settings file of this run, chosen at the first call (see pathFor) and the same for the
// rest of the run.
QString path();

// Makes path the settings file of this run in place of the program's own choice. For a test,
// which hands in a file of its own before the windows are created; the program never calls it.
// Called after the first path(), when the file of this run is chosen already, it ends the run.
void usePath(const QString &path);

// Makes this run the instance of that name (a valid CopyName), whose settings file is <name>.ini
// in place of kalvento.ini; call before the first path(). Empty: the program's own copy.
void useInstance(const QString &name);
// The instance this run is, as useInstance made it; empty for none.
QString instance();

// The name of the settings file of the instance (see useInstance): kalvento.ini for none.
QString fileNameOf(const QString &instance);

// What decides where the settings file lives.
struct Place {
    QString executableFolder;
    bool executableFolderWritable = false;  // by the user running the program
    QString configHome;                     // $XDG_CONFIG_HOME, empty when unset
    QString home;                           // the user's home folder
    bool installed = false;                 // the executable's folder is the one it was built for
    QString configDirs;                     // $XDG_CONFIG_DIRS, empty when unset
    QString instance;                       // the instance's name, empty for none
};

// The file of the instance (fileNameOf) is chosen as kalvento.ini is, in the same folder, and
// starts from the same defaults.
// kalvento.ini beside the executable when the user may write to that folder and the program is
// not installed, so that a program built or unpacked into a folder of its own keeps everything
// there. Otherwise (an installed program, whoever runs it, root included, or a folder the user
// may not write to) the user's own kalvento.ini in <configHome>/kalvento, or
// <home>/.config/kalvento when configHome is empty or relative; that folder is created when
// missing. A file that does not exist yet starts as a copy of an administrator's defaults, which
// stay as they are: the first kalvento/kalvento.ini found in the folders of configDirs (a
// colon-separated list, /etc/xdg when empty; relative ones are ignored), otherwise the
// kalvento.ini beside the executable. Failing to create or copy is left to the first write,
// which names the path.
QString pathFor(const Place &place);

// Whether folder is the folder the program is installed into (the bindir it was built for,
// KALVENTO_INSTALL_BINDIR), compared as canonical paths.
bool isInstallFolder(const QString &folder);

// Whether the user running the program may create files in the folder (root may in any folder
// of a writable file system).
bool isWritableFolder(const QString &folder);

inline constexpr QStringView FileName = u"kalvento.ini";
inline constexpr QStringView ConfigFolderName = u"kalvento";

inline constexpr QStringView PortSection = u"Port";
inline constexpr QStringView PortKey = u"COM";
inline constexpr int DefaultPort = 1;

inline constexpr QStringView FormSection = u"Form";
inline constexpr QStringView LeftKey = u"Left";
inline constexpr QStringView TopKey = u"Top";
inline constexpr int DefaultLeft = 60;
inline constexpr int DefaultTop = 60;

// Optional: device paths of COM1 to COM4 (keys "COM1" ...), read when a port opens, never written.
inline constexpr QStringView DevicesSection = u"Devices";

// Optional: the copy's name (CopyName), for a PC that runs one copy per device. Read at start.
inline constexpr QStringView RemoteSection = u"Remote";
inline constexpr QStringView NameKey = u"Name";

} // namespace SettingsFile
