#include "app/regular_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the descriptor is a regular file, and then made to wait as usual on reads.
bool isRegularFile(int descriptor)
{
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

} // namespace

bool RegularFile::isOccupiedByOther(const QString &path)
{
    // One look: a regular file that another process removes meanwhile must not count as other.
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

bool RegularFile::mayReplace(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0
            && ::access(folder.constData(), W_OK | X_OK) == 0;
}

RegularFile::Contents RegularFile::read(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    if (::stat(name.constData(), &status) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? Contents::Missing : Contents::Unreadable, {}};
    if (!S_ISREG(status.st_mode))
        return {Contents::Unreadable, {}};

    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return {errno == ENOENT ? Contents::Missing : Contents::Unreadable, {}};
    // Checked again: something else may have taken the file's place since stat().
    QFile file;
    if (!isRegularFile(descriptor)
        || !file.open(descriptor, QIODevice::ReadOnly | QIODevice::Unbuffered,
                      QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return {Contents::Unreadable, {}};
    }
    Contents contents{Contents::Read, file.readAll()};
    if (file.error() != QFileDevice::NoError)
        return {Contents::Unreadable, {}};
    return contents;
}
