#include "app/settings_file.h"

#include <QFile>

#include <unistd.h>

bool SettingsFile::isWritableFolder(const QString &folder)
{
    // access() asks the kernel with the user's own identity, so it also answers for folders whose
    // permissions come from groups or access control lists. Creating a file there also takes
    // the right to search the folder.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}
