#include "ui/skin_region.h"

#include <QImage>
#include <QRegion>

QList<SkinBand> skinBands(const QImage &picture, QRgb background)
{
    // One conversion up front lets every row be read as plain 32-bit words, 0xffRRGGBB each.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb key = background | 0xff000000u;

    QList<SkinBand> bands;
    for (int row = 0; row < image.height(); ++row) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(row));
        int left = 0;
        while (left < image.width() && line[left] == key)
            ++left;
        if (left == image.width())
            continue;
        int right = image.width() - 1;
        while (line[right] == key)
            --right;

        // The leftmost painted pixel itself stays outside; a row painted in one pixel only
        // therefore contributes nothing.
        const int first = left + 1;
        if (first > right)
            continue;

        if (!bands.isEmpty()) {
            SkinBand &last = bands.last();
            if (last.lastRow == row - 1 && last.firstColumn == first && last.lastColumn == right) {
                last.lastRow = row;
                continue;
            }
        }
        bands.append(SkinBand{row, row, first, right});
    }
    return bands;
}

QRegion skinRegion(const QList<SkinBand> &bands)
{
    // Bands come top to bottom and never share a row, which is already the banded form a
    // region keeps internally, so the rectangles can be handed over without union work.
    QList<QRect> rects;
    rects.reserve(bands.size());
    for (const SkinBand &band : bands) {
        rects.append(QRect(band.firstColumn, band.firstRow, band.lastColumn - band.firstColumn + 1,
                           band.lastRow - band.firstRow + 1));
    }
    QRegion region;
    region.setRects(rects.constData(), int(rects.size()));
    return region;
}
