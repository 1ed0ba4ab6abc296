#pragma once
// Reading a file that has to be a regular file (or a symbolic link to one), such as the settings
// file, without ever waiting for another process and without opening anything else.
//
// The path is looked at before it is opened, so that a device is never opened (opening one can do
// something of its own, such as raising a modem's control lines); it is then opened without
// waiting, so that a FIFO put in its place meanwhile cannot block the caller until a writer comes,
// and what was opened is checked once more.

#include <QByteArray>
#include <QString>

namespace RegularFile {

struct Contents {
    enum State {
        Missing,    // nothing at the path (a symbolic link to nothing among it)
        Read,       // a regular file, read whole into bytes
        Unreadable  // something that is no regular file (a directory, FIFO, device, socket), or a
                    // regular file that cannot be read
    } state = Missing;
    QByteArray bytes;
};

// The file's contents as they are now. Never waits for another process.
Contents read(const QString &path);

// Whether a write that replaces the file could happen as the caller: the file itself may be
// written (which an immutable file or a read-only file system forbids, also to root, whatever its
// mode says), and its folder may take a new file and a rename over the old one. Asks the system
// as the write would; the path is the file actually replaced, not a symbolic link to it.
bool mayReplace(const QString &path);

// Whether something other than a regular file (or a symbolic link to one) stands at the path:
// a directory, FIFO, device or socket. False when nothing does.
bool isOccupiedByOther(const QString &path);

} // namespace RegularFile
