#pragma once

class QImage;

// The debug console's picture, 24 bits per pixel, cut to consoleSilhouette(): the front of a
// silver television set whose screen is exactly ConsoleLayout::ScreenRect.
QImage paintConsole();
