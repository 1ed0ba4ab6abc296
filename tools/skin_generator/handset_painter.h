#pragma once

class QImage;

// The handset picture, 24 bits per pixel, cut to handsetSilhouette(); its keys lie under the key
// areas of HandsetLayout and its lamp spot under HandsetLayout::LampRect.
QImage paintHandset();
