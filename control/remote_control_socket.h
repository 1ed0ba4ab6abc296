#pragma once
// Where the remote-control socket lives: $XDG_RUNTIME_DIR/kalvento/lircd, or, without
// XDG_RUNTIME_DIR (or with a relative one), /tmp/kalvento-<uid>/lircd. The folder is the user's
// own and private (0700); nobody else can reach the socket in it.

#include <QString>

namespace RemoteControlSocket {

QString folder();
QString path();

// The lock a running program holds in the folder, so that a second copy leaves the socket alone.
QString lockPath();

} // namespace RemoteControlSocket
