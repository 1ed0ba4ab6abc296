#pragma once
// Where the program keeps its settings, and the names inside the file.

#include <QString>
#include <QStringView>

namespace SettingsFile {

// kalvento.ini in the directory of the executable, built anew for each access.
QString path();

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

} // namespace SettingsFile
