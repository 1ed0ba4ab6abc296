#include "control/local_socket_os.h"

#include <QFile>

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
    return QString::fromLocal8Bit(std::strerror(error));
}

uint userId()
{
    return ::getuid();
}

QString makePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return u"cannot create %1: %2"_s.arg(folder, systemError(errno));

    // Opened without following a link, then judged and changed through the descriptor, so that
    // what is checked is what is changed.
    const int descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor == -1)
        return u"%1 is not a folder of its own: %2"_s.arg(folder, systemError(errno));
    struct stat status = {};
    QString failure;
    if (::fstat(descriptor, &status) != 0)
        failure = u"cannot examine %1: %2"_s.arg(folder, systemError(errno));
    else if (status.st_uid != ::getuid())
        failure = u"%1 belongs to another user"_s.arg(folder);
    else if ((status.st_mode & 07777) != S_IRWXU && ::fchmod(descriptor, S_IRWXU) != 0)
        failure = u"cannot make %1 private: %2"_s.arg(folder, systemError(errno));
    ::close(descriptor);
    return failure;
}

InstanceLock::~InstanceLock()
{
    if (m_descriptor != -1)
        ::close(m_descriptor);  // releases the lock
}

bool InstanceLock::tryLock(const QString &file)
{
    m_failure.clear();
    if (m_descriptor != -1)
        return true;
    const int descriptor = ::open(QFile::encodeName(file).constData(),
                                  O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor == -1) {
        m_failure = u"cannot open %1: %2"_s.arg(file, systemError(errno));
        return false;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            m_failure = u"cannot lock %1: %2"_s.arg(file, systemError(errno));
        ::close(descriptor);
        return false;
    }
    m_descriptor = descriptor;
    return true;
}

} // namespace LocalSocketOs
