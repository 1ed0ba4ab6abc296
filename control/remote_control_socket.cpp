#include "control/remote_control_socket.h"

#include "control/local_socket_os.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace RemoteControlSocket {

QString folder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir::cleanPath(runtime) + u"/kalvento"_s;
    return u"/tmp/kalvento-%1"_s.arg(LocalSocketOs::userId());
}

QString path()
{
    return folder() + u"/lircd"_s;
}

QString lockPath()
{
    return folder() + u"/lircd.lock"_s;
}

} // namespace RemoteControlSocket
