#include "ui/port_failure_detail.h"

#include "link/com_port_error.h"

#include <QDir>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

QString remedy(int osError, const QString &settingsPath)
{
    switch (osError) {
    case EACCES:
    case EPERM:
        return u"Your user may not use this device. Serial devices belong to the group dialout:\n"
               u"add yourself with \"sudo adduser $USER dialout\", then log out and in again."_s;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return u"There is no such device. The devices of COM1 to COM4 are set in the section\n"
               u"[Devices] of %1,\n"
               u"for example COM1=/dev/ttyUSB0."_s
            .arg(QDir::toNativeSeparators(settingsPath));
    case EBUSY:
        return u"Another program holds the device. Close it there, then try again."_s;
    default:
        return {};
    }
}

} // namespace

QString portFailureDetail(const EComPort &failure, const QString &settingsPath)
{
    QStringList lines;
    if (!failure.deviceName().isEmpty())
        lines.append(u"Device: %1"_s.arg(failure.deviceName()));
    lines.append(u"System: %1 (error %2)"_s.arg(qt_error_string(failure.osError())).arg(failure.osError()));
    const QString advice = remedy(failure.osError(), settingsPath);
    if (!advice.isEmpty())
        lines.append(u'\n' + advice);
    return lines.join(u'\n');
}
