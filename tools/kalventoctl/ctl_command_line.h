#pragma once
// kalventoctl's arguments: a command and its options, and which copy of the program it works.
//   [-d NAME|PATH] send KEY... [--count N] [--delay MS]
//   keys                           (needs no program: a -d changes nothing)
//   [-d NAME|PATH] port open|close|select N
//   [-d NAME|PATH] status
//   [-d NAME|PATH] follow [--relative] [--output FILE]
//   list
//   --help, --version
// -d (--device, as irsend has it) may also come after the command.

#include <QString>
#include <QStringList>

#include <optional>

struct CtlInvocation {
    enum class Command { Help, Version, Send, Keys, PortOpen, PortClose, PortSelect, Status, Follow, List };

    Command command = Command::Help;
    QString copy;                 // -d: a copy's name, or a socket's path (with a /); empty for none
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
