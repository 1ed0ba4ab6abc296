/*
 * Places a new copy's handset beside the others. runningCopies collects the others' top-left
 * corners from the sockets in the socket folder and each copy's settings file. besideOthers then
 * slides one rectangle right until it is clear of them all, as pure geometry.
 */
#include "ui/copy_placement.h"

#include "app/ini_file.h"
#include "app/settings_file.h"
#include "control/copy_name.h"
#include "control/remote_control_socket.h"

#include <QDir>
#include <QFileInfo>
#include <QRect>

#include <algorithm>

QPoint CopyPlacement::besideOthers(QPoint start, QSize size, const QList<QPoint> &others)
{
    QRect candidate(start, size);
    // Each step moves right past one window in the way, so it ends after at most one per window.
    for (qsizetype step = 0; step <= others.size(); ++step) {
        const auto inTheWay = std::find_if(others.begin(), others.end(), [&](QPoint other) {
            return QRect(other, size).intersects(candidate);
        });
        if (inTheWay == others.end())
            break;
        // The candidate keeps its top and jumps past the blocking window. At start (0,0) with size
        // 200×300 and another at (100,0), it moves to x = 100 + 200 + 16 = 316.
        candidate.moveLeft(inTheWay->x() + size.width() + Gap);
    }
    return candidate.topLeft();
}

QList<QPoint> CopyPlacement::runningCopies(const QString &settingsFolder, const QString &ownName)
{
    QList<QPoint> positions;
    // QDir::System lists special files such as sockets, and NoDotAndDotDot drops "." and "..".
    const QStringList sockets = QDir(RemoteControlSocket::folder()).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString &socket : sockets) {
        const std::optional<QString> name = RemoteControlSocket::copyNameOf(socket);
        // Skips entries that name no copy, and any copy on this copy's own remote.
        if (!name || CopyName::sameRemote(CopyName::remoteOf(*name), CopyName::remoteOf(ownName)))
            continue;
        const QString path = settingsFolder + u'/' + SettingsFile::fileNameOf(*name);
        if (!QFileInfo(path).isFile())
            continue;
        const TIniFile settings(path);
        // Both coordinates must be saved. With only one, the default would stand for the other and
        // place that handset wrongly.
        if (!settings.ValueExists(SettingsFile::FormSection, SettingsFile::LeftKey)
            || !settings.ValueExists(SettingsFile::FormSection, SettingsFile::TopKey))
            continue;
        positions.append({settings.ReadInteger(SettingsFile::FormSection, SettingsFile::LeftKey, 0),
                          settings.ReadInteger(SettingsFile::FormSection, SettingsFile::TopKey, 0)});
    }
    return positions;
}
