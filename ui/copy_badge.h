#pragma once
// The badge a named copy's tray icon carries, so that the icons of several copies in one
// notification area can be told apart: a few characters of the name, light on a dark plate in the
// icon's lower right corner.

#include <QIcon>
#include <QString>
#include <QStringView>

namespace CopyBadge {

// What the badge says: the digits the name ends with, at most MaxLength of them ("box3" gives
// "3", "rack-12" gives "12"); for a name that does not end with a digit, its last MaxLength
// characters ("boxA" gives "xA"). Empty for an empty name.
inline constexpr qsizetype MaxLength = 2;
QString textOf(QStringView copyName);

// icon with the badge of copyName painted on each of its sizes; icon itself for an empty name.
QIcon onIcon(const QIcon &icon, QStringView copyName);

} // namespace CopyBadge
