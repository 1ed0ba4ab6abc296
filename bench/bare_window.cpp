// The floor for the program's start-up time: a frameless Qt window with a tray icon and nothing
// else. bench/startup.py starts it side by side with kalvento.

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QImage iconImage(32, 32, QImage::Format_RGB32);
    iconImage.fill(Qt::blue);
    QSystemTrayIcon tray(QIcon(QPixmap::fromImage(iconImage)));
    tray.show();
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(319, 537);
    window.show();
    return application.exec();
}
