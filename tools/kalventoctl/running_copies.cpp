/*
 * Lists copies by reading socket names from the socket folder, and find narrows that list by
 * trying a connection to each socket. answers treats a missing or refused socket as not running
 * and a connect that times out as running, and it rethrows any other failure.
 */
#include "tools/kalventoctl/running_copies.h"

#include "control/copy_name.h"
#include "control/remote_control_socket.h"
#include "tools/kalventoctl/ctl_failure.h"
#include "tools/kalventoctl/local_socket_client.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

bool answers(const QString &socketPath, std::chrono::milliseconds limit)
{
    // The client closes as soon as it leaves scope; only whether the connect succeeded matters.
    try {
        LocalSocketClient client;
        client.connectTo(socketPath, limit);
        return true;
    } catch (const CtlFailure &failure) {
        switch (failure.reason()) {
        case CtlFailure::Reason::NotRunning:
        case CtlFailure::Reason::LeftBehind:
            return false;
        case CtlFailure::Reason::NotAnswering:
            return true;  // there, though stopped: its commands say so
        default:
            throw;
        }
    }
}

} // namespace

namespace RunningCopies {

QList<RunningCopy> sockets()
{
    const QDir folder(RemoteControlSocket::folder());
    // Sockets are "system" entries to QDir. Sorted by name, lircd comes before lircd-<name>.
    const QStringList entries = folder.entryList(QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<RunningCopy> copies;
    for (const QString &entry : entries) {
        // Entries that copyNameOf rejects are skipped, and each path is rebuilt from the name
        // instead of being taken from the listing.
        if (const std::optional<QString> name = RemoteControlSocket::copyNameOf(entry))
            copies.append({*name, RemoteControlSocket::path(*name)});
    }
    return copies;
}

QList<RunningCopy> find(std::chrono::milliseconds limit)
{
    QList<RunningCopy> copies = sockets();
    // Sockets are tried one after another, so a folder with several stopped copies can take
    // several limits in all.
    copies.removeIf([limit](const RunningCopy &copy) { return !answers(copy.socketPath, limit); });
    return copies;
}

std::optional<RunningCopy> socketOf(const QString &name)
{
    const QString remote = CopyName::remoteOf(name);
    for (const RunningCopy &copy : sockets()) {
        // The first socket whose remote matches under sameRemote is returned.
        if (CopyName::sameRemote(CopyName::remoteOf(copy.name), remote))
            return copy;
    }
    return std::nullopt;
}

QString shownNames(const QList<RunningCopy> &copies)
{
    QStringList names;
    for (const RunningCopy &copy : copies)
        names.append(CopyName::remoteOf(copy.name));
    return names.join(u", "_s);
}

} // namespace RunningCopies
