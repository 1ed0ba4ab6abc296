#pragma once
// The copies of the program that run for this user, found by their sockets in the socket folder
// (RemoteControlSocket): a socket counts when a connection to it is taken. A socket that a copy
// which has ended left behind takes none, and so does not count.

#include <QList>
#include <QString>

struct RunningCopy {
    QString name;  // empty for the copy without a name
    QString socketPath;
};

namespace RunningCopies {

// Every copy that runs, the copy without a name first, the others in the order of their names.
// Throws CtlFailure (Connect) when a socket cannot be tried for another reason than nobody being
// there.
QList<RunningCopy> find();

// The names as lists show them: "kalvento" for the copy without one.
QString shownNames(const QList<RunningCopy> &copies);

} // namespace RunningCopies
