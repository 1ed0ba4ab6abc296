#pragma once
// kalventoctl's arguments: a command and its options.
//   send KEY... [--count N] [--delay MS]
//   keys
//   port open|close|select N
//   status
//   follow [--relative] [--output FILE]
//   --help, --version

#include <QString>
#include <QStringList>

#include <optional>

struct CtlInvocation {
    enum class Command { Help, Version, Send, Keys, PortOpen, PortClose, PortSelect, Status, Follow };

    Command command = Command::Help;
    QStringList keys;             // Send: names or codes, as given
    int count = 1;                // Send: frames per key, 1 to RemoteCommand::MaxCount
    std::optional<int> delayMs;   // Send: the pause between frames; none for the program's own
    int port = 0;                 // PortSelect: 1 to 4
    bool relative = false;        // Follow: seconds since the first line instead of the time of day
    QString outputFile;           // Follow: the file to append to; empty for standard output
};

namespace CtlCommandLine {

// What the arguments, the program's name first, ask for. Throws CtlFailure (a usage error) for
// arguments that make no command.
CtlInvocation parse(const QStringList &arguments);

// The commands in brief, for a usage error.
QString usage();
// The usage with every command and option explained, for --help.
QString help();

} // namespace CtlCommandLine
