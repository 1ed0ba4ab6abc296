#include "ui/skin_pictures.h"

#include <QPaintEngine>
#include <QPainter>
#include <QResource>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <png.h>

using namespace Qt::StringLiterals;

namespace {

// Screens report ratios such as 1.4999 for 1.5; closer than this, a drawing counts as made for it.
constexpr qreal RatioTolerance = 0.01;

// The bytes of a picture compiled into the program, handed to libpng as it asks for them.
struct PngSource {
    const char *data;
    size_t size;
    size_t offset;
};

void readPngSource(png_structp png, png_bytep into, size_t count)
{
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (count > source->size - source->offset)
        png_error(png, "picture cut short");
    std::memcpy(into, source->data + source->offset, count);
    source->offset += count;
}

// libpng reports a failure by longjmp: nothing with a destructor may live in the functions that
// call it, so the picture's memory is made between the two steps.
bool readPngHeader(png_structp png, png_infop info, PngSource *source, QSize *size, bool *alpha)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, source, readPngSource);
    // The pictures are part of the program: their checksums guard against nothing here, and
    // checking them costs a start as much as a fifth of the decoding.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_read_info(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        return false;
    const int colorType = png_get_color_type(png, info);
    if (colorType != PNG_COLOR_TYPE_RGB && colorType != PNG_COLOR_TYPE_RGB_ALPHA)
        return false;
    *alpha = colorType == PNG_COLOR_TYPE_RGB_ALPHA;
    // QImage's 32-bit pixels are 0xAARRGGBB words.
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        png_set_bgr(png);
        if (!*alpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        if (*alpha)
            png_set_swap_alpha(png);
        else
            png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
    png_read_update_info(png, info);
    *size = QSize(int(png_get_image_width(png, info)), int(png_get_image_height(png, info)));
    return true;
}

bool readPngRows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    return true;
}

// Read with libpng itself, which Qt's own PNG reading uses too. QImageReader would first read
// the metadata of every image format plugin installed, at every start, to learn whether one of
// them claims PNG. The pictures are the program's own, 8 bits per channel without interlacing;
// like Qt, this gives RGB32 for a picture without alpha and ARGB32 for one with it, with the
// file's pixels unchanged.
QImage loadPng(const QString &resourcePath)
{
    const QByteArray file = QResource(resourcePath).uncompressedData();
    PngSource source{file.constData(), size_t(file.size()), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    QSize size;
    bool alpha = false;
    QImage image;
    if (info && readPngHeader(png, info, &source, &size, &alpha)) {
        image = QImage(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        std::vector<png_bytep> rows(size_t(image.height()));
        for (int y = 0; y < image.height(); ++y)
            rows[size_t(y)] = image.scanLine(y);
        if (image.isNull() || !readPngRows(png, rows.data()))
            image = QImage();
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return image;
}

SkinPicture skinPictureFiles(const char *name)
{
    QList<std::pair<qreal, SkinPicture::Source>> drawings;
    for (const SkinPictures::Density &density : SkinPictures::Densities) {
        const QString path = u":/pictures/%1%2.png"_s.arg(QLatin1StringView(name),
                                                         QLatin1StringView(density.suffix));
        drawings.append({density.ratio, [path] { return loadPng(path); }});
    }
    return SkinPicture(drawings);
}

enum SkinIndex { HandsetIndex, ConsoleIndex, OpenLampIndex, ClosedLampIndex };
constexpr const char *SkinNames[] = {"handset", "console", "lamp_open", "lamp_closed"};

// Handed out as shared copies, so each drawing is decoded at most once, when first needed (and
// again only after its holder released it).
SkinPicture skinPicture(SkinIndex index)
{
    static const auto pictures = [] {
        std::array<SkinPicture, std::size(SkinNames)> files;
        for (size_t i = 0; i < files.size(); ++i)
            files[i] = skinPictureFiles(SkinNames[i]);
        return files;
    }();
    return pictures[index];
}

// QIcon::addFile would read each file too, but through a reader that asks every image format
// plugin whether it knows the file, loading them all.
template <size_t Count>
QIcon iconSet(const char *name, const std::array<int, Count> &sizes)
{
    QIcon icon;
    for (int size : sizes) {
        icon.addPixmap(QPixmap::fromImage(
                loadPng(u":/pictures/%1_%2.png"_s.arg(QLatin1StringView(name)).arg(size))));
    }
    return icon;
}

} // namespace

// One drawing of a picture, read on first use; its copies share it.
class SkinPicture::Drawing {
public:
    Drawing(qreal ratio, Source source)
        : m_ratio(ratio), m_source(std::move(source))
    {
    }

    qreal ratio() const { return m_ratio; }
    bool madeFor(qreal ratio) const { return std::abs(m_ratio - ratio) < RatioTolerance; }

    QImage image() const
    {
        const std::lock_guard lock(m_mutex);
        if (!m_read) {
            m_image = m_source();
            m_image.setDevicePixelRatio(m_ratio);
            m_read = true;
        }
        return m_image;
    }

    void release() const
    {
        const std::lock_guard lock(m_mutex);
        m_image = QImage();
        m_read = false;
    }

private:
    const qreal m_ratio;
    const Source m_source;
    mutable std::mutex m_mutex;
    mutable bool m_read = false;
    mutable QImage m_image;
};

SkinPicture::SkinPicture(const QImage &picture)
    : SkinPicture(QList<std::pair<qreal, Source>>{{1.0, [picture] { return picture; }}})
{
}

SkinPicture::SkinPicture(const QList<QImage> &drawings)
    : SkinPicture([&drawings] {
        QList<std::pair<qreal, Source>> sources;
        for (const QImage &drawing : drawings)
            sources.append({drawing.devicePixelRatio(), [drawing] { return drawing; }});
        return sources;
    }())
{
}

SkinPicture::SkinPicture(const QList<std::pair<qreal, Source>> &drawings)
{
    for (const auto &[ratio, source] : drawings)
        m_drawings.append(std::make_shared<Drawing>(ratio, source));
    std::stable_sort(m_drawings.begin(), m_drawings.end(),
                     [](const auto &a, const auto &b) { return a->ratio() < b->ratio(); });
}

QSize SkinPicture::size() const
{
    return image().size();
}

QImage SkinPicture::image() const
{
    return drawingAt(1);
}

QImage SkinPicture::drawingAt(qreal devicePixelRatio) const
{
    for (const auto &drawing : m_drawings) {
        if (drawing->madeFor(devicePixelRatio))
            return drawing->image();
    }
    return {};
}

QImage SkinPicture::image(qreal devicePixelRatio) const
{
    if (m_drawings.isEmpty() || devicePixelRatio <= 0)
        return {};
    const QImage exact = drawingAt(devicePixelRatio);
    if (!exact.isNull())
        return exact;

    // Scaling down keeps every detail a pixel can still show; enlarging only blurs.
    const auto denser = std::find_if(m_drawings.cbegin(), m_drawings.cend(), [&](const auto &drawing) {
        return drawing->ratio() > devicePixelRatio;
    });
    const QImage source = (denser != m_drawings.cend() ? *denser : m_drawings.last())->image();
    // Premultiplied, so that transparent pixels lend no colour to their neighbours.
    const QImage::Format format = source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32;
    QImage resampled = source.convertToFormat(format).scaled(
        SkinPictures::drawnSize(size(), devicePixelRatio), Qt::IgnoreAspectRatio,
        Qt::SmoothTransformation);
    resampled.setDevicePixelRatio(devicePixelRatio);
    return resampled;
}

QList<qreal> SkinPicture::ratios() const
{
    QList<qreal> ratios;
    for (const auto &drawing : m_drawings)
        ratios.append(drawing->ratio());
    return ratios;
}

SkinPicture SkinPicture::transformed(const std::function<QImage(const QImage &)> &change) const
{
    QList<std::pair<qreal, Source>> changed;
    for (const auto &drawing : m_drawings)
        changed.append({drawing->ratio(), [drawing, change] { return change(drawing->image()); }});
    return SkinPicture(changed);
}

void SkinPicture::release() const
{
    for (const auto &drawing : m_drawings)
        drawing->release();
}

bool SkinPicture::isDrawnFor(qreal devicePixelRatio) const
{
    return std::any_of(m_drawings.cbegin(), m_drawings.cend(),
                       [&](const auto &drawing) { return drawing->madeFor(devicePixelRatio); });
}

qreal SkinPicture::paintedRatio(QPainter &painter)
{
    return painter.paintEngine()->paintDevice()->devicePixelRatio();
}

void SkinPicture::paint(QPainter &painter, QImage &shown) const
{
    const qreal ratio = paintedRatio(painter);
    if (shown.isNull() || shown.devicePixelRatio() != ratio)
        shown = image(ratio);
    painter.drawImage(0, 0, shown);
}

namespace SkinPictures {

QSize drawnSize(QSize layoutSize, qreal ratio)
{
    // The margin keeps 1.1 * 100 = 110.00000000000001 from counting as 111 pixels.
    const auto cover = [ratio](int length) { return int(std::ceil(length * ratio - 1e-6)); };
    return QSize(cover(layoutSize.width()), cover(layoutSize.height()));
}

SkinPicture handset() { return skinPicture(HandsetIndex); }
SkinPicture console() { return skinPicture(ConsoleIndex); }
SkinPicture openLamp() { return skinPicture(OpenLampIndex); }
SkinPicture closedLamp() { return skinPicture(ClosedLampIndex); }

QIcon applicationIcon()
{
    return iconSet("icon", WindowIconSizes);
}

QIcon trayIconSet()
{
    return iconSet("tray", TrayIconSizes);
}

} // namespace SkinPictures
