/*
 * Converts a picture to plain 8-bit RGB or RGBA rows and writes them through libpng with filtering
 * off, maximum zlib compression and the picture's dots per metre as the pHYs chunk.
 * writeUnfiltered opens the file and hands it to writeRows, which returns false when libpng jumps
 * back on an error.
 */
#include "png_file.h"

#include <QFile>

#include <png.h>

#include <cstdio>

namespace {

// libpng reports failures by longjmp; nothing with a destructor lives between here and there.
bool writeRows(std::FILE *file, const QImage &pixels, bool alpha)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Any later libpng failure returns here, and both structs are freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(pixels.width()), png_uint_32(pixels.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_pHYs(png, info, png_uint_32(pixels.dotsPerMeterX()), png_uint_32(pixels.dotsPerMeterY()),
                 PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < pixels.height(); ++y)
        png_write_row(png, pixels.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

namespace PngFile {

bool writeUnfiltered(const QImage &picture, const QString &path)
{
    const bool alpha = picture.hasAlphaChannel();
    // The converted rows match the colour type set in the header: 3 bytes per pixel for RGB, 4 for
    // RGBA.
    const QImage pixels = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    const bool written = writeRows(file, pixels, alpha);
    // The file is closed even when writing failed; success needs both the write and the close.
    return std::fclose(file) == 0 && written;
}

} // namespace PngFile
