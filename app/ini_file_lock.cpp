#include "app/ini_file_lock.h"

#include "app/regular_file.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

using namespace Qt::StringLiterals;

IniFileLock::IniFileLock(const QString &iniFileName)
    : m_lockFileName(iniFileName + u".lock"_s)
    , m_lockFile(m_lockFileName)
{
    m_lockFile.setStaleLockTime(StaleAfter);
}

bool IniFileLock::tryLock()
{
    // QLockFile's own waiting doubles its pause after each attempt (100 ms, 200 ms, ...): against
    // a process that writes again and again, it would find the lock free too seldom and give up.
    // A short, even pause gives both sides the same chance. Each attempt also clears a lock left
    // by a dead process.
    const QDeadlineTimer deadline(Wait);
    for (;;) {
        // QLockFile reads a lock file it finds to learn its owner: from a FIFO, that read would
        // wait for a writer without end. None of ours is anything but a regular file.
        if (RegularFile::isOccupiedByOther(m_lockFileName))
            return false;
        if (m_lockFile.tryLock(0))
            return true;
        if (m_lockFile.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
}

bool IniFileLock::couldBeTaken() const
{
    return QFileInfo(QFileInfo(m_lockFileName).absolutePath()).isWritable()
            && !RegularFile::isOccupiedByOther(m_lockFileName);
}
