#pragma once

#include <QtGlobal>

class QImage;

// The debug console's picture, 24 bits per pixel, cut to consoleSilhouette(): the front of a
// silver television set whose screen is exactly ConsoleLayout::ScreenRect. Drawn at scale times
// the layout's density (1 for 96 dpi), at SkinPictures::drawnSize.
QImage paintConsole(qreal scale);
