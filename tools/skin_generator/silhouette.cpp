#include "silhouette.h"

#include "ui/skin_pictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

Silhouette::Silhouette(QSize size)
    : m_size(size), m_rows(size.height())
{
}

void Silhouette::setRow(int row, int left, int right)
{
    Q_ASSERT(row >= 0 && row < m_size.height());
    Q_ASSERT(left >= 0 && left <= right && right < m_size.width());
    m_rows[row] = RowSpan{left, right};
}

bool Silhouette::contains(int x, int y) const
{
    if (y < 0 || y >= m_size.height())
        return false;
    const RowSpan span = m_rows.at(y);
    return !span.isEmpty() && x >= span.left && x <= span.right;
}

bool Silhouette::coversDevicePixel(int x, int y, qreal scale) const
{
    const qreal slack = scale == std::floor(scale) ? 0 : 0.5;
    const auto layoutPixels = [&](int device) {
        return std::pair(int(std::floor((device - slack) / scale)),
                         int(std::ceil((device + 1 + slack) / scale)) - 1);
    };
    const auto [left, right] = layoutPixels(x);
    const auto [top, bottom] = layoutPixels(y);
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            if (contains(column, row))
                return true;
        }
    }
    return false;
}

QPainterPath Silhouette::outlinePath() const
{
    int first = 0;
    while (first < m_size.height() && m_rows.at(first).isEmpty())
        ++first;
    int last = m_size.height() - 1;
    while (last > first && m_rows.at(last).isEmpty())
        --last;

    // Down the left ends through the middle of each row, across the bottom, up the right ends.
    QPainterPath path;
    path.moveTo(m_rows.at(first).left, first);
    for (int y = first; y <= last; ++y)
        path.lineTo(m_rows.at(y).left, y + 0.5);
    path.lineTo(m_rows.at(last).left, last + 1);
    path.lineTo(m_rows.at(last).right + 1, last + 1);
    for (int y = last; y >= first; --y)
        path.lineTo(m_rows.at(y).right + 1, y + 0.5);
    path.lineTo(m_rows.at(first).right + 1, first);
    path.closeSubpath();
    return path;
}

QImage Silhouette::cut(const QImage &painted, QRgb background, QRgb edgeColour, qreal scale) const
{
    const QImage source = painted.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(source.size(), QImage::Format_RGB888);
    for (int y = 0; y < result.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        uchar *out = result.scanLine(y);
        for (int x = 0; x < result.width(); ++x) {
            QRgb colour = background;
            if (coversDevicePixel(x, y, scale)) {
                const QRgb p = in[x];
                const int inverse = 255 - qAlpha(p);
                colour = qRgb(qRed(p) + (qRed(edgeColour) * inverse + 127) / 255,
                              qGreen(p) + (qGreen(edgeColour) * inverse + 127) / 255,
                              qBlue(p) + (qBlue(edgeColour) * inverse + 127) / 255);
                // Inside the outline nothing may read as background, or the outline would shrink.
                if ((colour & 0xffffff) == (background & 0xffffff))
                    colour = qRgb(qRed(colour), qGreen(colour), qBlue(colour) - 1);
            }
            out[3 * x] = uchar(qRed(colour));
            out[3 * x + 1] = uchar(qGreen(colour));
            out[3 * x + 2] = uchar(qBlue(colour));
        }
    }
    return result;
}

QImage Silhouette::paint(qreal scale, QRgb background, QRgb edgeColour,
                        const std::function<void(QPainter &)> &paintDevice) const
{
    QImage canvas(SkinPictures::drawnSize(m_size, scale), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        paintDevice(p);
    }
    return cut(canvas, background, edgeColour, scale);
}

namespace {

// Monotone cubic interpolation (Fritsch-Carlson): passes through every anchor and never
// overshoots between them, so a curve through the outline's fixed rows stays between them.
class MonotoneCurve
{
public:
    MonotoneCurve(std::vector<std::pair<double, double>> points, double startSlope, double endSlope)
        : m_points(std::move(points)), m_slopes(m_points.size())
    {
        const size_t n = m_points.size();
        std::vector<double> secants(n - 1);
        for (size_t i = 0; i + 1 < n; ++i) {
            secants[i] = (m_points[i + 1].second - m_points[i].second)
                         / (m_points[i + 1].first - m_points[i].first);
        }
        m_slopes.front() = startSlope;
        m_slopes.back() = endSlope;
        for (size_t i = 1; i + 1 < n; ++i) {
            if (secants[i - 1] * secants[i] <= 0) {
                m_slopes[i] = 0;
                continue;
            }
            const double before = m_points[i].first - m_points[i - 1].first;
            const double after = m_points[i + 1].first - m_points[i].first;
            const double w1 = 2 * after + before;
            const double w2 = after + 2 * before;
            m_slopes[i] = (w1 + w2) / (w1 / secants[i - 1] + w2 / secants[i]);
        }
    }

    double operator()(double x) const
    {
        size_t i = 0;
        while (i + 2 < m_points.size() && x > m_points[i + 1].first)
            ++i;
        const double h = m_points[i + 1].first - m_points[i].first;
        const double t = (x - m_points[i].first) / h;
        const double t2 = t * t;
        const double t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * m_points[i].second + (t3 - 2 * t2 + t) * h * m_slopes[i]
               + (-2 * t3 + 3 * t2) * m_points[i + 1].second + (t3 - t2) * h * m_slopes[i + 1];
    }

private:
    std::vector<std::pair<double, double>> m_points;
    std::vector<double> m_slopes;
};

int roundHalfUp(double x)
{
    return int(std::floor(x + 0.5));
}

} // namespace

Silhouette handsetSilhouette()
{
    Silhouette s({180, 405});

    // The head is nearly symmetric about column 89.25; with that quarter-pixel offset the left and
    // right ends step on different rows, which gives the curved rim its many short bands.
    constexpr double centre = 89.25;
    const auto setHalfWidth = [&](int y, double half) {
        s.setRow(y, roundHalfUp(centre - half), roundHalfUp(centre + half));
    };

    // Upper arc of the head, rows 1 to 71, through the half-widths of its fixed rows; it meets
    // the straight sides still rising a little, so row 71 stays one pixel narrower.
    const MonotoneCurve upperArc({{1, 11}, {2, 17.5}, {3, 23}, {10, 43}, {20, 59.5}, {30, 70},
                                  {44.5, 80.5}, {72, 89}},
                                 6.5, 0.5);
    for (int y = 1; y <= 71; ++y)
        setHalfWidth(y, upperArc(y));

    // The widest part of the disc, 179 painted pixels.
    for (int y = 72; y <= 96; ++y)
        s.setRow(y, 0, 178);

    // Lower arc of the head: a circle of radius 72 curving in from row 91, so that row 97 is
    // already narrower and row 127 ends where the body begins.
    constexpr double lowerRadius = 72;
    constexpr double lowerStart = 91;
    for (int y = 97; y <= 127; ++y) {
        const double d = y - lowerStart;
        setHalfWidth(y, 89 - (lowerRadius - std::sqrt(lowerRadius * lowerRadius - d * d)));
    }

    // The body narrows one pixel at a time on each side, from 159 painted pixels at row 128 to
    // 137 at row 383, resting at rows 128-149, 241-261 and 373-383. The left and right steps fall
    // on alternate rows except at the start of each taper, which sets the number of bands the
    // whole outline has (115).
    const auto leftSteps = {150, 161, 184, 207, 230, 262, 273, 295, 318, 340, 362};
    const auto rightSteps = {150, 173, 196, 218, 241, 262, 284, 306, 329, 351, 373};
    int left = 10;
    int right = 168;
    for (int y = 128; y <= 383; ++y) {
        for (int step : leftSteps)
            left += step == y ? 1 : 0;
        for (int step : rightSteps)
            right -= step == y ? 1 : 0;
        s.setRow(y, left, right);
    }

    // The rounded bottom, rows 384 to 397, ending in a 39-pixel row.
    const MonotoneCurve bottomLeft({{383, 21}, {390, 28}, {395, 50}, {396, 59}, {397, 72}},
                                   0.8, 13);
    const MonotoneCurve bottomRight({{383, 157}, {390, 149}, {395, 129}, {396, 120}, {397, 110}},
                                    -0.8, -10);
    for (int y = 384; y <= 397; ++y)
        s.setRow(y, roundHalfUp(bottomLeft(y)), roundHalfUp(bottomRight(y)));
    return s;
}

Silhouette consoleSilhouette()
{
    Silhouette s({364, 283});
    // The set's front has barely rounded corners; the base strip below it is narrower.
    s.setRow(5, 6, 354);
    for (int y = 6; y <= 270; ++y)
        s.setRow(y, 5, 357);
    s.setRow(271, 6, 355);
    for (int y = 272; y <= 276; ++y)
        s.setRow(y, 20, 342);
    s.setRow(277, 21, 341);
    return s;
}
