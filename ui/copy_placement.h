#pragma once
// Where a new instance's handset opens when its settings hold no position: beside the handsets
// of the copies already running rather than on top of them. The running copies are those whose
// sockets are in the socket folder; where their handsets are, their settings files say (each
// writes its position as it starts). A copy starting at the same moment, or one whose file is
// elsewhere, may be missed: the window then opens where it would have anyway.

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

namespace CopyPlacement {

// Space left between two handsets side by side.
inline constexpr int Gap = 16;

// start, moved right past every window in the way until a window of size there overlaps none of
// the others (windows of that size too, at their top-left corners).
QPoint besideOthers(QPoint start, QSize size, const QList<QPoint> &others);

// The positions of the running copies' handsets, from their settings files in settingsFolder
// (those of instances, and kalvento.ini for the copy without a name); ownName's own is left out.
QList<QPoint> runningCopies(const QString &settingsFolder, const QString &ownName);

} // namespace CopyPlacement
