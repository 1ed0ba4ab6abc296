#include "ui/skin_pictures.h"

#include "ui/icon_file_decoder.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// Each picture is decoded once, on first use, and then handed out as a shared copy.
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
    static const QImage picture(u":/pictures/handset.png"_s);
    return picture;
}

QImage console()
{
    static const QImage picture(u":/pictures/console.png"_s);
    return picture;
}

QImage openLamp()
{
    static const QImage picture(u":/pictures/lamp_open.png"_s);
    return picture;
}

QImage closedLamp()
{
    static const QImage picture(u":/pictures/lamp_closed.png"_s);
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
