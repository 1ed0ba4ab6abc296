#pragma once

#include <QColor>

class QImage;

// A 10 x 10 lamp, 24 bits per pixel: a round lens sunk into a black and grey ring with a white
// rim along its lower right, lit from the upper left. The corners outside the ring are magenta,
// the colour the handset leaves out when it draws a lamp.
struct LampColours {
    QColor lens;       // the middle of the lens
    QColor shade;      // the lens towards its lower right edge
    QColor glow;       // next to the highlight
    QColor highlight;  // the brightest spot, upper left
};

inline constexpr LampColours OpenLamp{QColor(39, 238, 0), QColor(24, 168, 0), QColor(150, 250, 120),
                                      QColor(236, 255, 230)};
inline constexpr LampColours ClosedLamp{QColor(51, 51, 51), QColor(36, 36, 36),
                                        QColor(112, 112, 112), QColor(196, 196, 196)};

// Drawn at scale times the layout's density (1 for 96 dpi), at SkinPictures::drawnSize; at every
// scale the corners, the bottom-left pixel among them, are exactly magenta.
QImage paintLamp(const LampColours &colours, qreal scale);
