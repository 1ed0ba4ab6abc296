#pragma once
// Comparing pictures so that the result is the same on every processor.
//
// Both sides are compared premultiplied (ARGB32_Premultiplied), each converted by
// QImage::convertToFormat. Qt premultiplies with one integer formula in its plain and its vector
// code alike, so a premultiplied pixel depends on the picture alone. Unpremultiplying is another
// matter: Qt's vector code divides by alpha through the processor's approximate reciprocal, so a
// picture taken back to ARGB32 may come out a step apart in a channel from one processor to the
// next (blue 94 at alpha 204 is 117.5 unpremultiplied, and rounds either way).
//
// Pictures resampled smoothly get a tolerance: Qt's smooth scaling works in fixed point and has
// vector code of its own, so a scaled pixel may land a step or two from where it lands elsewhere.

#include <QImage>
#include <QRgb>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace ImageCompare {

// What a smoothly scaled picture may differ by in any channel.
inline constexpr int SmoothScalingTolerance = 2;

// The largest difference between two pixels in any one channel, alpha included.
inline int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// Empty when no channel of actual differs from expected by more than tolerance; otherwise what
// differs. Meant for opaque pixels, or premultiplied ones.
inline QString pixelDifference(QRgb actual, QRgb expected, int tolerance)
{
    using namespace Qt::StringLiterals;
    if (channelDifference(actual, expected) <= tolerance)
        return {};
    const auto hex = [](QRgb pixel) { return u"%1"_s.arg(pixel, 8, 16, QChar(u'0')); };
    return u"%1, expected %2 (tolerance %3)"_s.arg(hex(actual), hex(expected)).arg(tolerance);
}

inline QImage premultiplied(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Empty when actual and expected have the same size and, both premultiplied, no channel of any
// pixel differs by more than tolerance; otherwise what differs, at the first pixel that does.
inline QString difference(const QImage &actual, const QImage &expected, int tolerance = 0)
{
    using namespace Qt::StringLiterals;
    if (actual.size() != expected.size()) {
        return u"%1 x %2 pixels, expected %3 x %4"_s.arg(actual.width()).arg(actual.height())
            .arg(expected.width()).arg(expected.height());
    }
    const QImage shown = premultiplied(actual);
    const QImage wanted = premultiplied(expected);
    for (int y = 0; y < shown.height(); ++y) {
        const auto *shownRow = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        const auto *wantedRow = reinterpret_cast<const QRgb *>(wanted.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            const QString differs = pixelDifference(shownRow[x], wantedRow[x], tolerance);
            if (!differs.isEmpty())
                return u"pixel %1,%2 premultiplied is %3"_s.arg(x).arg(y).arg(differs);
        }
    }
    return {};
}

} // namespace ImageCompare
