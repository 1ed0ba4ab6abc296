#pragma once
// The name of one copy of the program, for a PC that drives several devices, one copy each. A
// copy gets it from its command line (an instance, "--instance NAME") or its settings file; it
// names the copy's remote-control socket (RemoteControlSocket::path) and the remote that socket
// serves, and shows on the copy's windows and tray icon. A copy without a name serves the remote "kalvento" at the socket every copy
// used before names existed.
//
// A name is 1 to MaxLength of A-Z a-z 0-9 . _ -, not starting with . or -. "kalvento", in any
// letter case, is kept for the copy without a name: it is the remote that copy serves, so a
// copy named so could not be told from it.

#include <QString>
#include <QStringView>

namespace CopyName {

inline constexpr qsizetype MaxLength = 32;

// The remote of the copy without a name, and how lists call that copy.
inline constexpr QStringView Unnamed = u"kalvento";

// Why name cannot name a copy, one line that quotes it; empty when it can.
QString invalidity(QStringView name);
inline bool isValid(QStringView name) { return invalidity(name).isEmpty(); }

// The remote a copy serves: its name, or Unnamed for the copy without one (an empty name).
QString remoteOf(QStringView name);

// Whether two remote names are the same: compared letter by letter, A-Z matching a-z (as lircd
// compares them) and nothing beyond ASCII matching anything but itself.
bool sameRemote(QStringView a, QStringView b);

} // namespace CopyName
