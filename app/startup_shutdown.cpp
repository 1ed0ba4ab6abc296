// The handset window's part in starting and ending the program: reading the settings at
// creation, saving the position at close, and the menu's "Exit".

#include "app/ini_file.h"
#include "app/settings_file.h"
#include "ui/cool_tray_icon.h"
#include "ui/form1.h"

void TForm1::FormCreate()
{
    quint8 port = 0;
    {
        const TIniFile settings(SettingsFile::path());
        // Only the low 8 bits name the port: 257 is COM1, -1 is 255 (no port).
        port = static_cast<quint8>(settings.ReadInteger(SettingsFile::PortSection, SettingsFile::PortKey,
                                                        SettingsFile::DefaultPort));
        const int left = settings.ReadInteger(SettingsFile::FormSection, SettingsFile::LeftKey,
                                              SettingsFile::DefaultLeft);
        move(left, y());
        const int top = settings.ReadInteger(SettingsFile::FormSection, SettingsFile::TopKey,
                                             SettingsFile::DefaultTop);
        move(x(), top);
    }
    CoolTrayIcon1->RefreshTrayIcon();
    SelectPort(port);
}

void TForm1::FormClose()
{
    TIniFile settings(SettingsFile::path());
    writePosition(settings);
}

void TForm1::writePosition(TIniFile &settings)
{
    settings.WriteInteger(SettingsFile::FormSection, SettingsFile::LeftKey, x());
    settings.WriteInteger(SettingsFile::FormSection, SettingsFile::TopKey, y());
}

void TForm1::Exit3Click()
{
    close();
}
