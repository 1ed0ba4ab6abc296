// The handset window's control of the serial port: opening, closing and choosing it, and the
// port state display (the caption of "Open PORT" / "Close PORT" and the two lamps).

#include "app/ini_file.h"
#include "app/settings_file.h"
#include "ui/captions.h"
#include "ui/form1.h"
#include "ui/image.h"

#include <QAction>

void TForm1::ShowPortState(bool open)
{
    open1->setText((open ? Captions::ClosePort : Captions::OpenPort).toString());
    Image1->setVisible(open);
    Image2->setVisible(!open);
}

void TForm1::openComPort()
{
    // A line begun on the port before it last closed does not belong to what comes now.
    m_replyLines.clear();
    ComPort1->ComOpen();
}

void TForm1::EnsurePortOpen()
{
    if (!ComPort1->ComIsOpen())
        openComPort();
    ShowPortState(true);
}

void TForm1::TogglePort()
{
    if (ComPort1->ComIsOpen()) {
        ComPort1->ComClose();
        ShowPortState(false);
    } else {
        openComPort();
        ShowPortState(true);
    }
}

void TForm1::SelectPort(quint8 n)
{
    const bool wasOpen = ComPort1->ComIsOpen();
    if (wasOpen) {
        ComPort1->ComClose();
        Image1->setVisible(false);
        Image2->setVisible(true);
    }

    if (n >= 1 && n <= 4) {
        ComPort1->SetPort(static_cast<TPort>(static_cast<int>(TPort::COM1) + n - 1));
        COM11->setChecked(n == 1);
        COM21->setChecked(n == 2);
        COM31->setChecked(n == 3);
        COM41->setChecked(n == 4);
    }

    if (wasOpen) {
        try {
            openComPort();
        } catch (...) {
            // The port stays closed: the menu must offer to open it, not to close it.
            ShowPortState(false);
            throw;
        }
        Image1->setVisible(true);
        Image2->setVisible(false);
    }

    TIniFile settings(SettingsFile::path());
    settings.WriteInteger(SettingsFile::PortSection, SettingsFile::PortKey, n);
    writePosition(settings);
}
