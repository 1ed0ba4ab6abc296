/*
 * Builds each copy's socket and lock path in one per-user folder, and reads a copy's name back
 * from a socket's file name, the reverse of path.
 */
#include "control/remote_control_socket.h"

#include "control/ascii_text.h"
#include "control/copy_name.h"
#include "control/local_socket_os.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView SocketName = u"lircd";
constexpr QStringView LockName = u"lircd.lock";

} // namespace

namespace RemoteControlSocket {

QString folder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is ignored, falling back to the uid-named folder under /tmp.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir::cleanPath(runtime) + u"/kalvento"_s;
    return u"/tmp/kalvento-%1"_s.arg(LocalSocketOs::userId());
}

QString path(QStringView copyName)
{
    if (copyName.isEmpty())
        return folder() + u'/' + SocketName;
    return folder() + u'/' + SocketName + u'-' + copyName;
}

QString lockPath(QStringView copyName)
{
    if (copyName.isEmpty())
        return folder() + u'/' + LockName;
    // Only the lock lowers the name, so copies "TV" and "tv" get two sockets but share one lock.
    return folder() + u'/' + LockName + u'-' + AsciiText::lowered(copyName);
}

std::optional<QString> copyNameOf(QStringView fileName)
{
    if (fileName == SocketName)
        return QString();
    // Equality was ruled out above, so a character follows "lircd" and front() has one to read:
    // "lircdx" gives none, "lircd-tv" gives "tv".
    if (!fileName.startsWith(SocketName) || fileName.sliced(SocketName.size()).front() != u'-')
        return std::nullopt;
    const QStringView name = fileName.sliced(SocketName.size() + 1);
    if (!CopyName::isValid(name))
        return std::nullopt;
    return name.toString();
}

} // namespace RemoteControlSocket
