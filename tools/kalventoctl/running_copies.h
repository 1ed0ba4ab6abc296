#pragma once
// The copies of the program that run for this user, found by their sockets in the socket folder
// (RemoteControlSocket): a socket counts when a connection to it is taken, or when connecting
// waits (a copy that is stopped). A socket that a copy which has ended left behind takes none,
// and so does not count.

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

struct RunningCopy {
    QString name;  // empty for the copy without a name
    QString socketPath;
};

namespace RunningCopies {

// Every copy that runs, the copy without a name first, the others in the order of their names.
// A connection waits at most limit. Throws CtlFailure (Connect) when a socket cannot be tried for
// another reason than nobody being there.
QList<RunningCopy> find(std::chrono::milliseconds limit);

// The socket in the folder of the copy named name, its letters in either case (names differ in
// more than case; "kalvento" is the copy without a name), running or not; none when there is none.
std::optional<RunningCopy> socketOf(const QString &name);

// Every copy's socket in the folder, running or not, in the order of find().
QList<RunningCopy> sockets();

// The names as lists show them: "kalvento" for the copy without one.
QString shownNames(const QList<RunningCopy> &copies);

} // namespace RunningCopies
