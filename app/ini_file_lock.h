#pragma once
// The lock that makes one write of a settings file (read the file, change one key, put the new
// file in place) a single step for every process sharing the file. Two copies of the program
// writing at once would otherwise each put their own reading of the file back, and one's change
// would undo the other's.
//
// The lock is a file beside the settings file, its name with ".lock" appended, created when the
// lock is taken and removed when it is released. A lock file left by a process that has died
// does not count (its process id is checked); one whose owner cannot be checked (written on
// another computer sharing the folder) counts until it is StaleAfter old.

#include <QLockFile>
#include <QString>

#include <chrono>

class IniFileLock {
public:
    // How long a write waits for another process to finish its own write. Writes take
    // milliseconds; a lock held this long belongs to a process that hangs.
    static constexpr std::chrono::milliseconds Wait{5000};
    // Longer than Wait, so that a live process that is merely slow keeps its lock while others
    // give up, rather than having it broken and its write undone.
    static constexpr std::chrono::milliseconds StaleAfter{10000};

    explicit IniFileLock(const QString &iniFileName);
    // Releases the lock when it is held.
    ~IniFileLock() = default;
    IniFileLock(const IniFileLock &) = delete;
    IniFileLock &operator=(const IniFileLock &) = delete;

    // Takes the lock, waiting up to Wait while another process holds it. False when it could not
    // be had: still held after Wait, or the lock file cannot be created (a directory that is
    // missing or cannot be written, something other than a regular file in its place).
    [[nodiscard]] bool tryLock();
    // Whether tryLock could create the lock file now, taking nothing: its folder may be written
    // and nothing but a regular file is in its place. Another process holding the lock does not
    // count against it.
    bool couldBeTaken() const;

private:
    QString m_lockFileName;
    QLockFile m_lockFile;
};
