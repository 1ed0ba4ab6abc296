#pragma once
// The program's pictures, compiled in as resources and drawn by tools/skin_generator.
//
// Every skin picture is drawn at 96 dpi and again at each density of Densities, each drawing a
// file of its own (handset.png, handset@1.5x.png, handset@2x.png), 24 bits per pixel, filled
// with Background around the device. Windows are laid out in the 96-dpi picture's pixels (layout
// pixels) on every screen, and their outlines come from that picture; a screen with more device
// pixels per layout pixel gets the drawing made for its density.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRgb>
#include <QSize>

#include <array>
#include <functional>
#include <memory>
#include <utility>

class QPainter;

// One picture drawn at several densities. Each drawing is read when it is first needed, once
// for the picture and all its copies (until released), so a screen of one density costs only its
// own drawing.
class SkinPicture {
public:
    // Reads one drawing.
    using Source = std::function<QImage()>;

    SkinPicture() = default;
    // A picture drawn at 96 dpi only (not explicit: any image will do where a picture is asked
    // for); denser screens get it enlarged.
    SkinPicture(const QImage &picture);
    // Drawings of one picture, each carrying the device pixel ratio it was drawn for; one of
    // them is the 96-dpi drawing.
    explicit SkinPicture(const QList<QImage> &drawings);
    // The same, each drawing given by its device pixel ratio and what reads it.
    explicit SkinPicture(const QList<std::pair<qreal, Source>> &drawings);

    // In layout pixels: the 96-dpi drawing's size.
    QSize size() const;
    // The 96-dpi drawing.
    QImage image() const;
    // The picture for a device of this pixel ratio, which it carries: the drawing made for that
    // ratio, or else the next denser drawing (the densest, if none is denser) resampled smoothly
    // to SkinPictures::drawnSize(size(), devicePixelRatio).
    QImage image(qreal devicePixelRatio) const;
    QPixmap pixmap(qreal devicePixelRatio) const
    {
        return QPixmap::fromImage(image(devicePixelRatio));
    }
    // The device pixel ratios it is drawn for, ascending.
    QList<qreal> ratios() const;
    // The same picture with change applied to each drawing (which keeps its ratio) when that
    // drawing is first needed.
    SkinPicture transformed(const std::function<QImage(const QImage &)> &change) const;

    // Lets go of the drawings read so far, for this picture and its copies; each is read again
    // when next needed. For a picture whose only holder keeps what it made from it.
    void release() const;

    // Whether one of its drawings is made for this device pixel ratio (none is resampled for it).
    bool isDrawnFor(qreal devicePixelRatio) const;

    // The device pixel ratio of the device the painter's engine writes to (the window's back
    // buffer or a grab's pixmap, which for a moment after the window moves to another screen is
    // not yet at the widget's own ratio).
    static qreal paintedRatio(QPainter &painter);
    // Draws the picture at the painter's origin, at paintedRatio(painter). shown keeps the
    // picture for that ratio from one paint to the next and is made anew when the ratio changes;
    // Qt repaints a window that moves to a screen of another density. A drawing made for the
    // ratio is drawn as it is, shared with the picture rather than copied into a pixmap.
    void paint(QPainter &painter, QImage &shown) const;

private:
    class Drawing;
    QImage drawingAt(qreal devicePixelRatio) const;

    QList<std::shared_ptr<const Drawing>> m_drawings;  // by ascending device pixel ratio
};

namespace SkinPictures {

inline constexpr QRgb Background = qRgb(65, 60, 252);

// The densities the skin pictures are drawn at, and what each adds to a picture's file name.
struct Density {
    qreal ratio;
    const char *suffix;
};
inline constexpr std::array<Density, 3> Densities{{{1.0, ""}, {1.5, "@1.5x"}, {2.0, "@2x"}}};

// The pixel size of a picture of layoutSize drawn at ratio: a row or column of pixels that the
// picture covers in part counts whole.
QSize drawnSize(QSize layoutSize, qreal ratio);

SkinPicture handset();     // 180 x 405
SkinPicture console();     // 364 x 283
SkinPicture openLamp();    // 10 x 10; at every density the bottom-left pixel is corner magenta
SkinPicture closedLamp();  // 10 x 10, the same

// The program's icon (a blue tile whose rounded corners are transparent) and the tray icon (the
// same tile on white), each drawn at every size listed, as icon_<size>.png and tray_<size>.png.
inline constexpr std::array<int, 8> ApplicationIconSizes{16, 22, 24, 32, 48, 64, 128, 256};
inline constexpr std::array<int, 6> TrayIconSizes{16, 22, 24, 32, 48, 64};
// The sizes a window and its taskbar entry show. The larger drawings are for the icon theme,
// installed with the program; the window icon leaves them out, since a window hands every size it
// carries to the window system, which would cost each start time and memory. Every size of an
// icon set is read when the set is made (a window or tray icon asks for all of them at once
// anyway).
inline constexpr std::array<int, 6> WindowIconSizes{16, 22, 24, 32, 48, 64};
// The program's icon for its windows, at WindowIconSizes.
QIcon applicationIcon();
// The tray icon, at TrayIconSizes. Installed, the same drawings are in the hicolor theme, named
// KALVENTO_TRAY_ICON_NAME.
QIcon trayIconSet();

} // namespace SkinPictures
