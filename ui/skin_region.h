#pragma once
// The outline of a skinned window, derived from its picture. In every row the outline runs from
// the pixel just right of the leftmost pixel that is not the background colour up to the
// rightmost such pixel, inclusive; rows without such pixels are outside. Neighbouring rows with
// equal spans form one band.

#include <QList>
#include <QRgb>

#include <optional>
#include <span>

class QImage;
class QRegion;

struct SkinBand {
    int firstRow = 0;     // inclusive, 0-based
    int lastRow = 0;      // inclusive
    int firstColumn = 0;  // inclusive
    int lastColumn = 0;   // inclusive

    friend bool operator==(const SkinBand &, const SkinBand &) = default;
};

// The leftmost and rightmost pixels of a row that are not the background colour.
struct RowExtent {
    int left = 0;   // inclusive
    int right = 0;  // inclusive
};

// The extent of a row of RGB32 pixels (0xffRRGGBB); none when the whole row is background.
std::optional<RowExtent> nonBackgroundExtent(std::span<const QRgb> row, QRgb background);

// The bands of the picture, top to bottom.
QList<SkinBand> skinBands(const QImage &picture, QRgb background);

// The region covered by the bands, in the picture's pixel coordinates. The bands must come as
// skinBands gives them: top to bottom, no two sharing a row.
QRegion skinRegion(const QList<SkinBand> &bands);
