#pragma once

#include <QtGlobal>

class QImage;

// The handset picture, 24 bits per pixel, cut to handsetSilhouette(); its keys lie under the key
// areas of HandsetLayout and its lamp spot under HandsetLayout::LampRect. Drawn at scale times
// the layout's density (1 for 96 dpi), at SkinPictures::drawnSize.
QImage paintHandset(qreal scale);
