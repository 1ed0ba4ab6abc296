#pragma once
// The titles of a named copy's windows and tray icon, so that a person driving several devices
// from one PC sees which handset is which.

#include <QString>
#include <QStringView>

namespace WindowTitle {

// The title with the copy's name before the program's title at its end: "Kalvento" becomes
// "box3 — Kalvento", "Debug console — Kalvento" becomes "Debug console — box3 — Kalvento"; a
// title that does not end with the program's title gets both after it. Without a name, the
// title as it is.
QString withCopyName(const QString &title, QStringView copyName);

} // namespace WindowTitle
