#pragma once
// Where the remote-control socket lives: $XDG_RUNTIME_DIR/kalvento/lircd, or, without
// XDG_RUNTIME_DIR (or with a relative one), /tmp/kalvento-<uid>/lircd. The folder is the user's
// own and private (0700); nobody else can reach the socket in it.
//
// A copy with a name (CopyName) has lircd-<name> in the same folder instead, so that copies
// driving different devices each have a socket of their own.

#include <QString>
#include <QStringView>

#include <optional>

namespace RemoteControlSocket {

QString folder();
// The socket of the copy of that name; of the copy without a name for an empty one.
QString path(QStringView copyName = {});

// The lock a running copy holds in the folder, so that a second copy of the same name leaves
// the socket alone. Never the path of a socket: lircd.lock for the copy without a name,
// lircd.lock-<name> for a named one (lircd-<name>.lock would be the socket of a copy named
// "<name>.lock"), the name's letters in small letters: clients find a remote whatever the case
// of its letters, so names that differ in nothing else are one name, and share one lock.
QString lockPath(QStringView copyName = {});

// The name of the copy whose socket has that file name in the folder ("" for the copy without
// a name); none for a file that is no copy's socket.
std::optional<QString> copyNameOf(QStringView fileName);

} // namespace RemoteControlSocket
