/*
 * Guesses from environment values alone, before Qt starts, whether any display can be reached:
 * ofThisProcess gathers those values, and mayShow judges them platform by platform.
 */
#include "app/display_presence.h"

#include <QByteArrayView>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

bool DisplayPresence::mayShow(const Environment &environment)
{
    const bool x11 = !environment.x11Display.isEmpty();
    const bool wayland = !environment.waylandDisplay.isEmpty();
    // "xcb;;wayland" gives two platforms; an empty list, or one of semicolons alone, names none,
    // and then either display will do.
    const QStringList platforms = environment.platforms.split(u';', Qt::SkipEmptyParts);
    if (platforms.isEmpty())
        return x11 || wayland;
    // One platform that may find its display is enough, as Qt tries them in turn: "xcb;wayland"
    // with only WAYLAND_DISPLAY set passes.
    return std::any_of(platforms.begin(), platforms.end(), [&](const QString &platform) {
        // A platform may carry options after a colon: "xcb:nograb".
        const QString name = platform.section(u':', 0, 0).trimmed();
        if (name == u"xcb")
            return x11;
        if (name.startsWith(u"wayland"))
            return wayland;
        return true;
    });
}

DisplayPresence::Environment DisplayPresence::ofThisProcess(int argc, const char *const *argv)
{
    Environment environment{qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
                            qEnvironmentVariable("WAYLAND_DISPLAY")};
    // Qt's own argument wins over the environment.
    for (int index = 1; index + 1 < argc; ++index) {
        const QByteArrayView argument(argv[index]);
        // A later -platform overrides an earlier one; the loop stops before the last argument, so
        // argv[index + 1] always exists.
        if (argument == "-platform" || argument == "--platform")
            environment.platforms = QString::fromLocal8Bit(argv[index + 1]);
    }
    return environment;
}
