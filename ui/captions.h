#pragma once
// Captions of the menu items that toggle; each names the action the item will take.

#include <QStringView>

namespace Captions {

inline constexpr QStringView ShowRemote = u"Show REMOTE";
inline constexpr QStringView HideRemote = u"Hide REMOTE";
inline constexpr QStringView ShowDebug = u"Show DEBUG";
inline constexpr QStringView HideDebug = u"Hide DEBUG";
inline constexpr QStringView OpenPort = u"Open PORT";
inline constexpr QStringView ClosePort = u"Close PORT";

} // namespace Captions
