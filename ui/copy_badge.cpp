/*
 * Paints a copy's badge onto each size of a tray icon. textOf picks the characters, and onIcon
 * passes each available size through withBadge. withBadge sizes the plate and its font from the
 * pixmap's layout size, then draws the text centred on the plate in the lower-right corner.
 */
#include "ui/copy_badge.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

// Dark enough for light text on any of the icon's colours, and apart from them.
const QColor PlateColour(0x20, 0x20, 0x28);
const QColor TextColour(0xff, 0xff, 0xff);

QPixmap withBadge(QPixmap picture, const QString &text)
{
    const QSizeF size = picture.deviceIndependentSize();
    // The plate is 55% of the icon's height, but at least 7. A 16-high icon gives 8.8, and its
    // font int(8.8 × 0.85) = 7 px.
    const qreal height = std::max(7.0, size.height() * 0.55);
    QFont font;
    font.setBold(true);
    font.setPixelSize(std::max(6, int(height * 0.85)));
    const QFontMetricsF metrics(font);
    // The plate is the text's advance plus 30% of the height, no narrower than it is high and no
    // wider than the icon.
    const qreal width = std::min(size.width(), std::max(height, metrics.horizontalAdvance(text) + height * 0.3));
    const QRectF plate(size.width() - width, size.height() - height, width, height);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PlateColour);
    painter.drawRoundedRect(plate, height * 0.25, height * 0.25);
    painter.setFont(font);
    painter.setPen(TextColour);
    painter.drawText(plate, Qt::AlignCenter, text);
    return picture;
}

} // namespace

QString CopyBadge::textOf(QStringView copyName)
{
    qsizetype digits = 0;
    // Counts the trailing digits, stopping at MaxLength: "rack-123" counts 2 and gives "23".
    while (digits < copyName.size() && digits < MaxLength && copyName[copyName.size() - 1 - digits].isDigit())
        ++digits;
    // With no trailing digit, the last MaxLength characters are taken, or all of a shorter name.
    // An empty name gives last(0), which is empty.
    return copyName.last(digits > 0 ? digits : std::min(MaxLength, copyName.size())).toString();
}

QIcon CopyBadge::onIcon(const QIcon &icon, QStringView copyName)
{
    const QString text = textOf(copyName);
    if (text.isEmpty())
        return icon;
    QIcon badged;
    for (const QSize &size : icon.availableSizes())
        badged.addPixmap(withBadge(icon.pixmap(size), text));
    return badged;
}
