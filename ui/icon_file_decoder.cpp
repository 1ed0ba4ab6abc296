/*
 * Checks the icon directory and the header of its first entry's bitmap, then copies the bottom-up
 * 24-bit colour rows into a top-down ARGB32 image. Pixels whose mask bit is set become fully
 * transparent, and any check that fails gives a null image.
 */
#include "ui/icon_file_decoder.h"

#include <QtEndian>

QImage decodeIconFile(const QByteArray &file)
{
    const auto *bytes = reinterpret_cast<const uchar *>(file.constData());
    const qsizetype size = file.size();
    const auto word = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes + at); };
    const auto dword = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes + at); };

    // The icon directory: reserved 0, type 1, at least one entry; the first entry names where
    // its bitmap starts.
    if (size < 22 || word(0) != 0 || word(2) != 1 || word(4) < 1)
        return {};
    // Offset of the first entry's bitmap, which the bounds check below keeps within the file.
    const qsizetype header = dword(18);
    if (header < 22 || header + 40 > size)
        return {};

    // The bitmap's height counts the colour rows and the mask rows together.
    const qint32 width = qint32(dword(header + 4));
    // For a 32 by 32 icon the header stores 64, which gives 32 rows here.
    const qint32 height = qint32(dword(header + 8)) / 2;
    if (width <= 0 || width > 256 || height <= 0 || height > 256 || word(header + 14) != 24
        || dword(header + 16) != 0) {
        return {};
    }
    // Each colour row is padded to 4 bytes and each mask row to 32 bits: a width of 10 gives 30
    // bytes padded to 32 for colour, and 4 bytes for the mask.
    const qsizetype colourStride = (qsizetype(width) * 3 + 3) / 4 * 4;
    const qsizetype maskStride = (qsizetype(width) + 31) / 32 * 4;
    // The colour rows start right after the bitmap header, whose first dword is its own size.
    const qsizetype colours = header + dword(header);
    const qsizetype mask = colours + colourStride * height;
    if (mask + maskStride * height > size)
        return {};

    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const qsizetype row = height - 1 - y;  // rows are stored bottom-up
        const uchar *colour = bytes + colours + row * colourStride;
        const uchar *maskRow = bytes + mask + row * maskStride;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The mask bits run from the high bit down: x = 9 reads byte 1, bit 0x40.
            const bool transparent = maskRow[x / 8] & (0x80 >> (x % 8));
            out[x] = transparent ? 0u : qRgb(colour[3 * x + 2], colour[3 * x + 1], colour[3 * x]);
        }
    }
    return image;
}
