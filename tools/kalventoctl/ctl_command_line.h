#pragma once
// kalventoctl's arguments: a command and its options, and which copy of the program it works.
//   [-d NAME|PATH] send KEY... [--count N] [--delay MS] [--expect REGEX] [--timeout SECONDS]
//   [-d NAME|PATH] wait REGEX [--timeout SECONDS]
//   [-d NAME|PATH] hold KEY --for SECONDS [--timeout SECONDS]
//   keys                           (needs no program: a -d changes nothing)
//   [-d NAME|PATH] port open|close|select N [--timeout SECONDS]
//   [-d NAME|PATH] status [--timeout SECONDS]
//   [-d NAME|PATH] follow [--relative | --json] [--output FILE] [--timeout SECONDS]
//   follow --all [--relative | --json] [--output FILE] [--timeout SECONDS]
//   list [--timeout SECONDS]
//   --help, --version
// -d (--device, as irsend has it) may also come after the command.

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

struct CtlInvocation {
    enum class Command { Help, Version, Send, Wait, Hold, Keys, PortOpen, PortClose, PortSelect, Status, Follow, List };

    // How long a copy may stay silent (LircdClient), and how long send --expect and wait wait
    // for their line, unless told otherwise.
    static constexpr std::chrono::milliseconds DefaultTimeout{5000};
    // The longest hold: the program ends a held key after as long.
    static constexpr std::chrono::milliseconds LongestHold{60000};

    Command command = Command::Help;
    QString copy;                 // -d: a copy's name, or a socket's path (with a /); empty for none
    QStringList keys;             // Send, Hold: names or codes, as given
    int count = 1;                // Send: frames per key, 1 to RemoteCommand::MaxCount
    std::optional<int> delayMs;   // Send: the pause between frames; none for the program's own
    int port = 0;                 // PortSelect: 1 to 4
    std::optional<QString> expect;  // Send: the pattern a reply line must match; Wait: always set
    std::chrono::milliseconds timeout = DefaultTimeout;  // every command that asks a copy
    std::chrono::milliseconds holdFor{0};  // Hold
    bool relative = false;        // Follow: seconds since the first line instead of the time of day
    bool json = false;            // Follow: one JSON object a line
    bool all = false;             // Follow: every copy that runs or starts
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
