#pragma once
// A device's outline as one painted span per picture row. The generator paints the device freely
// and then cuts the picture to these spans, so the outline the program derives from the picture
// is exactly the one designed here.

#include <QList>
#include <QRgb>
#include <QSize>

#include <functional>

class QImage;
class QPainter;
class QPainterPath;

struct RowSpan {
    int left = -1;   // leftmost painted pixel; the window outline starts one pixel right of it
    int right = -1;  // rightmost painted pixel, inside the outline
    bool isEmpty() const { return left < 0; }
};

class Silhouette
{
public:
    explicit Silhouette(QSize size);

    QSize size() const { return m_size; }
    void setRow(int row, int left, int right);
    RowSpan row(int row) const { return m_rows.at(row); }
    bool contains(int x, int y) const;
    // Whether a pixel of a drawing at scale times the layout's density shows part of the device.
    // At 1 and 2 this follows contains(); at 1.5 the pixel grids do not line up and the window
    // system rounds the outline it is given to whole pixels, which can take in a pixel up to
    // half a pixel beyond the outline, so such pixels count as well.
    bool coversDevicePixel(int x, int y, qreal scale) const;

    // A closed path through the ends of the rows, for painting the device body anti-aliased.
    QPainterPath outlinePath() const;

    // Cuts a painted (premultiplied ARGB) picture, drawn at scale times the layout's density, to
    // the spans: pixels outside become the background colour, partly covered pixels inside are
    // made opaque over edgeColour so no outline pixel is tinted by what lay around the device.
    // The result has 24 bits per pixel.
    QImage cut(const QImage &painted, QRgb background, QRgb edgeColour, qreal scale = 1) const;

    // Paints the device at scale times the layout's density and cuts it as cut does: paintDevice
    // draws in layout pixels, anti-aliased, on a transparent canvas of
    // SkinPictures::drawnSize(size(), scale).
    QImage paint(qreal scale, QRgb background, QRgb edgeColour,
                 const std::function<void(QPainter &)> &paintDevice) const;

private:
    QSize m_size;
    QList<RowSpan> m_rows;
};

// The handset: a disc-shaped head on a slowly narrowing body with a rounded bottom.
Silhouette handsetSilhouette();

// The television set: a nearly rectangular front on a narrower base strip.
Silhouette consoleSilhouette();
