#include "tools/kalventoctl/running_copies.h"

#include "control/copy_name.h"
#include "control/remote_control_socket.h"
#include "tools/kalventoctl/ctl_failure.h"
#include "tools/kalventoctl/local_socket_client.h"

#include <QDir>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

bool answers(const QString &socketPath)
{
    try {
        LocalSocketClient client;
        client.connectTo(socketPath);
        return true;
    } catch (const CtlFailure &failure) {
        if (failure.reason() == CtlFailure::Reason::NotRunning)
            return false;
        throw;
    }
}

} // namespace

namespace RunningCopies {

QList<RunningCopy> find()
{
    const QDir folder(RemoteControlSocket::folder());
    // Sockets are "system" entries to QDir. Sorted by name, lircd comes before lircd-<name>.
    const QStringList entries = folder.entryList(QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<RunningCopy> copies;
    for (const QString &entry : entries) {
        const std::optional<QString> name = RemoteControlSocket::copyNameOf(entry);
        if (!name)
            continue;
        const QString path = RemoteControlSocket::path(*name);
        if (answers(path))
            copies.append({*name, path});
    }
    return copies;
}

QString shownNames(const QList<RunningCopy> &copies)
{
    QStringList names;
    for (const RunningCopy &copy : copies)
        names.append(CopyName::remoteOf(copy.name));
    return names.join(u", "_s);
}

} // namespace RunningCopies
