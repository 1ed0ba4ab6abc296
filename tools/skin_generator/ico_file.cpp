#include "ico_file.h"

#include <QDataStream>
#include <QIODevice>
#include <QImage>

QByteArray icoFile(const QImage &picture, const QList<QPoint> &transparentPixels)
{
    constexpr int Size = 32;
    constexpr quint32 ColourBytes = Size * Size * 3;         // rows of 96 bytes need no padding
    constexpr quint32 MaskBytes = Size * 4;                  // 32 bits a row, already 4-aligned
    constexpr quint32 HeaderBytes = 40;
    constexpr quint32 ImageOffset = 6 + 16;
    Q_ASSERT(picture.size() == QSize(Size, Size));

    const auto transparent = [&](int x, int y) { return transparentPixels.contains(QPoint(x, y)); };

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);

    // ICONDIR: reserved, type 1 (icon), one image.
    out << quint16(0) << quint16(1) << quint16(1);
    // ICONDIRENTRY: 32 x 32, no palette, planes 1, 24 bits, size and offset of the image.
    out << quint8(Size) << quint8(Size) << quint8(0) << quint8(0) << quint16(1) << quint16(24)
        << quint32(HeaderBytes + ColourBytes + MaskBytes) << quint32(ImageOffset);
    // BITMAPINFOHEADER: the height counts the colour rows and the mask rows together.
    out << quint32(HeaderBytes) << qint32(Size) << qint32(2 * Size) << quint16(1) << quint16(24)
        << quint32(0) << quint32(ColourBytes + MaskBytes) << qint32(0) << qint32(0) << quint32(0)
        << quint32(0);

    // Colour rows, bottom row first, blue green red.
    for (int y = Size - 1; y >= 0; --y) {
        for (int x = 0; x < Size; ++x) {
            const QRgb c = transparent(x, y) ? qRgb(0, 0, 0) : picture.pixel(x, y);
            out << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c));
        }
    }
    // Mask rows, bottom row first, leftmost pixel in the highest bit.
    for (int y = Size - 1; y >= 0; --y) {
        quint32 row = 0;
        for (int x = 0; x < Size; ++x) {
            if (transparent(x, y))
                row |= 0x80000000u >> x;
        }
        out << quint8(row >> 24) << quint8(row >> 16) << quint8(row >> 8) << quint8(row);
    }
    return bytes;
}
