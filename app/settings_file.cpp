#include "app/settings_file.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

QString SettingsFile::path()
{
    return QCoreApplication::applicationDirPath() + u"/kalvento.ini"_s;
}
