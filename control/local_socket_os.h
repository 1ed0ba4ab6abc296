#pragma once
// What the remote-control socket needs of the operating system beyond its sockets.

#include "control/control_failure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace LocalSocketOs {

// The system's own text for an error number (errno), as a failure's message names it.
QString systemError(int error);

// The user running the program.
uint userId();

// Makes the folder the user's private one: creates it (0700) when missing; an existing one must
// be a folder, not a link, and belong to the user, and is then made 0700. Returns why the folder
// cannot be used; none when it can.
std::optional<ControlFailure> makePrivateFolder(const QString &folder);

// A lock held for as long as the object lives, on a file that is created when missing. Only one
// process at a time holds it; the system releases it when its holder ends, however it ends. The
// file must be the user's own regular file: anything else in its place (a file another user left
// while the folder was open to others, a link) is no lock of the user's and is replaced.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // False when another process holds it, or the file cannot be opened (see failure()). The
    // holder's words, such as its name, are written into the file for whoever finds it held.
    [[nodiscard]] bool tryLock(const QString &file, QByteArrayView holder = {});
    // Why the last tryLock failed, for a file that could not be locked for another reason
    // than another holder; empty when another process holds it.
    const QString &failure() const { return m_failure; }
    // After a tryLock that found the lock held: the words its holder wrote into the file
    // (empty while it has not written them yet).
    const QByteArray &holder() const { return m_holder; }

    static constexpr qsizetype MaxHolderSize = 256;

private:
    int m_descriptor = -1;
    QString m_failure;
    QByteArray m_holder;
};

} // namespace LocalSocketOs
