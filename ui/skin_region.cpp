#include "ui/skin_region.h"

#include <QImage>
#include <QRegion>

#include <algorithm>

std::optional<RowExtent> nonBackgroundExtent(std::span<const QRgb> row, QRgb background)
{
    const QRgb key = background | 0xff000000u;
    const auto isDevice = [key](QRgb pixel) { return pixel != key; };
    const auto left = std::find_if(row.begin(), row.end(), isDevice);
    if (left == row.end())
        return std::nullopt;
    const auto right = std::find_if(row.rbegin(), row.rend(), isDevice);
    return RowExtent{int(left - row.begin()), int(row.rend() - right) - 1};
}

QList<SkinBand> skinBands(const QImage &picture, QRgb background)
{
    // One conversion up front lets every row be read as plain 32-bit words, 0xffRRGGBB each.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);

    QList<SkinBand> bands;
    for (int row = 0; row < image.height(); ++row) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(row));
        const std::optional<RowExtent> extent =
            nonBackgroundExtent({line, size_t(image.width())}, background);
        if (!extent)
            continue;

        // The leftmost painted pixel itself stays outside; a row painted in one pixel only
        // therefore contributes nothing.
        const int first = extent->left + 1;
        const int right = extent->right;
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
