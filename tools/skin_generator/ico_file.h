#pragma once
// Writes a Windows icon file holding one 32 x 32 image of 24 bits per pixel with its 1-bit
// transparency mask, the format the program's icons are kept in.

#include <QByteArray>
#include <QList>
#include <QPoint>

class QImage;

// The file's bytes (3262 of them) for a 32 x 32 picture; the listed pixels become transparent
// (mask bit set, colour black).
QByteArray icoFile(const QImage &picture, const QList<QPoint> &transparentPixels);
