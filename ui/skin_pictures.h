#pragma once
// The program's pictures, compiled in as resources and drawn by tools/skin_generator.
// Every skin picture is 24 bits per pixel; around the device it is filled with Background.

#include <QImage>
#include <QRgb>

namespace SkinPictures {

inline constexpr QRgb Background = qRgb(65, 60, 252);

QImage handset();     // 180 x 405
QImage console();     // 364 x 283
QImage openLamp();    // 10 x 10, magenta corners
QImage closedLamp();  // 10 x 10, magenta corners

// The icons, decoded from their icon files (32 x 32, 24 bits with a 1-bit mask) into
// ARGB32 images in which the masked pixels are transparent.
QImage trayIcon();
QImage mainIcon();

// Resource paths of the icon files themselves, for whoever needs their bytes.
inline constexpr char TrayIconFile[] = ":/pictures/tray.ico";
inline constexpr char MainIconFile[] = ":/pictures/main.ico";

} // namespace SkinPictures
