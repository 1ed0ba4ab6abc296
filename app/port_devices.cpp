/*
 * Looks COM<n> up in the Devices section, reading the file on each call; a missing key gives empty
 * text.
 */
#include "app/port_devices.h"

#include "app/ini_file.h"
#include "app/settings_file.h"

using namespace Qt::StringLiterals;

QString PortDevices::namedDevice(int comNumber)
{
    const TIniFile settings(SettingsFile::path());
    return settings.ReadString(SettingsFile::DevicesSection, u"COM%1"_s.arg(comNumber), QString()).trimmed();
}
