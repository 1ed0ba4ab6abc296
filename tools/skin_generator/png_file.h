#pragma once
// Writes the pictures as PNG files that the program decodes quickly: every row unfiltered, which
// spares the reader undoing the predictors at each start (the handset reads in about half the
// instructions) and, for these flat drawings, makes the files smaller too.

#include <QImage>
#include <QString>

namespace PngFile {

// 8-bit RGB for a picture without alpha, RGBA (not premultiplied) for one with it, with the
// picture's resolution; false when the file could not be written.
bool writeUnfiltered(const QImage &picture, const QString &path);

} // namespace PngFile
