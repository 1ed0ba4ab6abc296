#include "app/command_line.h"

#include "kalvento_version.h"

#include <cstring>

std::optional<QByteArray> CommandLine::answer(int argc, const char *const *argv)
{
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--version") == 0)
            return QByteArray("kalvento " KALVENTO_VERSION "\n");
        if (std::strcmp(argv[index], "--help") == 0) {
            return QByteArray("Usage: kalvento [--help | --version]\n"
                              "A remote-control handset on the screen that drives a device over a serial line.\n"
                              "Its tray icon's menu opens the port and shows the debug console; scripts drive\n"
                              "the running program with kalventoctl. See kalvento(1) and kalventoctl(1).\n"
                              "\n"
                              "  --help     print this help and exit\n"
                              "  --version  print the version and exit\n");
        }
    }
    return std::nullopt;
}
