#include "ui/skin_pictures.h"

#include "ui/icon_file_decoder.h"

#include <QFile>

namespace {

// Each picture is decoded once, on first use, and then handed out as a shared copy.

// Naming the format spares Qt from asking every image plugin whether it can read the picture,
// which would load them all at start-up.
QImage loadPicture(const char *resourcePath)
{
    return QImage(QString::fromLatin1(resourcePath), "PNG");
}

QImage loadIcon(const char *resourcePath)
{
    QFile file(QString::fromLatin1(resourcePath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodeIconFile(file.readAll());
}

} // namespace

namespace SkinPictures {

QImage handset()
{
    static const QImage picture = loadPicture(":/pictures/handset.png");
    return picture;
}

QImage console()
{
    static const QImage picture = loadPicture(":/pictures/console.png");
    return picture;
}

QImage openLamp()
{
    static const QImage picture = loadPicture(":/pictures/lamp_open.png");
    return picture;
}

QImage closedLamp()
{
    static const QImage picture = loadPicture(":/pictures/lamp_closed.png");
    return picture;
}

QImage trayIcon()
{
    static const QImage picture = loadIcon(TrayIconFile);
    return picture;
}

QImage mainIcon()
{
    static const QImage picture = loadIcon(MainIconFile);
    return picture;
}

} // namespace SkinPictures
