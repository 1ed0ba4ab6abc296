#pragma once
// Reads the program's icon files without an image-format plugin: a Windows icon whose first
// image is a bottom-up bitmap of 24 bits per pixel followed by its 1-bit mask.

#include <QByteArray>
#include <QImage>

// The first image of the icon file as ARGB32, masked pixels fully transparent; a null image when
// the bytes are not such an icon.
QImage decodeIconFile(const QByteArray &file);
