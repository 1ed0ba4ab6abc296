/*
 * Reads a port's device name from the settings' devices section under key COMn, port 0 giving
 * COM1; a blank entry falls back to the default name.
 */
#include "link/device_names.h"

#include "app/ini_file.h"
#include "app/settings_file.h"

using namespace Qt::StringLiterals;

QString deviceNameFromSettings(TPort port)
{
    const QString key = u"COM%1"_s.arg(static_cast<int>(port) + 1);
    const QString named = TIniFile(SettingsFile::path()).ReadString(SettingsFile::DevicesSection, key, QString());
    return named.trimmed().isEmpty() ? TComPort::DefaultDeviceName(port) : named.trimmed();
}
