/*
 * Turns argv into a Reading in two passes: the first settles "--version" or "--help" wherever they
 * stand, and only without either does the second gather "--headless" and the copy's name, which is
 * judged by CopyName once every argument has been seen.
 */
#include "app/command_line.h"

#include "control/copy_name.h"

#include "kalvento_version.h"

#include <QByteArrayView>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView InstanceOption = "--instance";
constexpr QByteArrayView InstanceAssignment = "--instance=";
constexpr QByteArrayView HeadlessOption = "--headless";

const QByteArray Help = "Usage: kalvento [--instance NAME] [--headless] [--help | --version]\n"
                        "A remote-control handset on the screen that drives a device over a serial line.\n"
                        "Its tray icon's menu opens the port and shows the debug console; scripts drive\n"
                        "the running program with kalventoctl. See kalvento(1) and kalventoctl(1).\n"
                        "\n"
                        "  --instance NAME  run as the copy NAME: settings file NAME.ini, socket lircd-NAME\n"
                        "  --headless       run without a display: no windows, no tray icon\n"
                        "  --help           print this help and exit\n"
                        "  --version        print the version and exit\n";

// The first of the two in argv order decides, so "kalvento --help --version" prints the help;
// index 0, the program's own path, is never looked at.
std::optional<QByteArray> answerOf(int argc, const char *const *argv)
{
    for (int index = 1; index < argc; ++index) {
        const QByteArrayView argument(argv[index]);
        if (argument == "--version")
            return QByteArray("kalvento " KALVENTO_VERSION "\n");
        if (argument == "--help")
            return Help;
    }
    return std::nullopt;
}

} // namespace

CommandLine::Reading CommandLine::read(int argc, const char *const *argv)
{
    Reading reading;
    reading.answer = answerOf(argc, argv);
    if (reading.answer)
        return reading;
    // When a name is given more than once, the last one counts: "--instance a --instance=b" runs
    // as the copy b.
    std::optional<QString> instance;
    for (int index = 1; index < argc; ++index) {
        const QByteArrayView argument(argv[index]);
        if (argument == HeadlessOption) {
            reading.options.headless = true;
        } else if (argument == InstanceOption) {
            // "--instance" as the last argument has no name after it; the mistake is reported at
            // once, without looking at the other arguments.
            if (index + 1 == argc) {
                reading.mistake = u"--instance needs the copy's name: kalvento --instance NAME"_s;
                return reading;
            }
            // The next argument is taken as the name whatever it looks like, and skipped so it is
            // not read again as an option.
            instance = QString::fromLocal8Bit(argv[++index]);
        } else if (argument.startsWith(InstanceAssignment)) {
            // "--instance=" with nothing after it gives an empty name, which CopyName judges like
            // any other.
            instance = QString::fromLocal8Bit(argument.sliced(InstanceAssignment.size()));
        }
    }
    if (instance) {
        if (const QString invalidity = CopyName::invalidity(*instance); !invalidity.isEmpty()) {
            reading.mistake = u"--instance: %1"_s.arg(invalidity);
            return reading;
        }
        reading.options.instance = *instance;
    }
    return reading;
}
