/*
 * Implements the operating-system helpers for Unix: error text, the user id, setting up a private
 * folder, and an instance lock held with flock on an open descriptor. makePrivateFolder and
 * tryLock open their target without following links, then check ownership and type through the
 * descriptor. That way the file that is checked is the one that is changed or locked.
 */
#include "control/local_socket_os.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace LocalSocketOs {

QString systemError(int error)
{
    // strerror's text is decoded as local 8-bit.
    return QString::fromLocal8Bit(std::strerror(error));
}

uint userId()
{
    return ::getuid();
}

std::optional<ControlFailure> makePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is accepted, because an existing folder is checked below.
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return ControlFailure(u"cannot create %1: %2"_s.arg(folder, systemError(errno)));

    // Opened without following a link, then judged and changed through the descriptor, so that
    // what is checked is what is changed.
    const int descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor == -1)
        return ControlFailure(u"%1 is not a folder of its own: %2"_s.arg(folder, systemError(errno)));
    struct stat status = {};
    std::optional<ControlFailure> failure;
    if (::fstat(descriptor, &status) != 0)
        failure = ControlFailure(u"cannot examine %1: %2"_s.arg(folder, systemError(errno)));
    else if (status.st_uid != ::getuid())
        failure = ControlFailure(u"%1 belongs to another user"_s.arg(folder));
    else if ((status.st_mode & 07777) != S_IRWXU && ::fchmod(descriptor, S_IRWXU) != 0)
        failure = ControlFailure(u"cannot make %1 private: %2"_s.arg(folder, systemError(errno)));
    ::close(descriptor);
    return failure;
}

InstanceLock::~InstanceLock()
{
    if (m_descriptor != -1)
        ::close(m_descriptor);  // releases the lock
}

bool InstanceLock::tryLock(const QString &file, QByteArrayView holder)
{
    m_failure.clear();
    m_holder.clear();
    // Already held: returns true without reopening, with the failure and holder cleared.
    if (m_descriptor != -1)
        return true;
    const QByteArray path = QFile::encodeName(file);
    int descriptor = -1;
    // Loops at most twice: the second pass follows a replacement, and replaced makes a second
    // foreign file fail.
    for (bool replaced = false; descriptor == -1;) {
        descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        const int error = errno;
        struct stat status = {};
        // fstat when the file opened; otherwise lstat sees what blocked the open, such as a link
        // refused by O_NOFOLLOW.
        const bool seen = descriptor != -1 ? ::fstat(descriptor, &status) == 0
                                           : ::lstat(path.constData(), &status) == 0;
        // When nothing can be seen, the open error is reported; when the file is the user's
        // regular file, the loop ends holding it.
        if (!seen || (status.st_uid == ::getuid() && S_ISREG(status.st_mode))) {
            if (descriptor == -1) {
                m_failure = u"cannot open %1: %2"_s.arg(file, systemError(error));
                return false;
            }
            break;
        }
        // Not the user's: in the user's private folder, only a leftover of a time when others
        // could write there. Removed, if it is still the one seen, and made anew.
        if (descriptor != -1)
            ::close(descriptor);
        descriptor = -1;
        struct stat now = {};
        // The path is unlinked only if lstat still shows the device and inode seen above.
        if (replaced || ::lstat(path.constData(), &now) != 0 || now.st_dev != status.st_dev
            || now.st_ino != status.st_ino || ::unlink(path.constData()) != 0) {
            m_failure = u"%1 is not the user's own file"_s.arg(file);
            return false;
        }
        replaced = true;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // With LOCK_NB, EWOULDBLOCK means another process holds the lock; up to MaxHolderSize
        // bytes of its words are read.
        if (error == EWOULDBLOCK) {
            m_holder.resize(MaxHolderSize);
            const ssize_t size = ::pread(descriptor, m_holder.data(), size_t(MaxHolderSize), 0);
            // A failed read leaves the holder empty.
            m_holder.resize(std::max<ssize_t>(size, 0));
        } else {
            m_failure = u"cannot lock %1: %2"_s.arg(file, systemError(error));
        }
        ::close(descriptor);
        return false;
    }
    // Whoever held it before may have left longer words.
    if (::ftruncate(descriptor, 0) == 0 && !holder.isEmpty())
        static_cast<void>(::pwrite(descriptor, holder.data(), size_t(holder.size()), 0));
    m_descriptor = descriptor;
    return true;
}

} // namespace LocalSocketOs
