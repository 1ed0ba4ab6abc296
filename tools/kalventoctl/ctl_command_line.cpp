/*
 * Turns kalventoctl's command-line words into a CtlInvocation, or throws a CtlFailure carrying a
 * Reason and the offending text. parse first lifts a leading -d out of the arguments and settles
 * help and version by the command word alone. It then builds a QCommandLineParser holding only the
 * options that command takes, so an option belonging to another command is reported as unknown.
 * The helpers send, wait, hold, port and parseCommand check positional words and option values
 * against bounds from RemoteCommand, HandsetPorts and CtlInvocation, and parse then adds the
 * timeout and the checked copy. usage and help build the text shown to the user, with the same
 * bounds filled in.
 */
#include "tools/kalventoctl/ctl_command_line.h"

#include "control/copy_name.h"
#include "control/decimal_number.h"
#include "control/handset_ports.h"
#include "control/remote_command.h"
#include "control/remote_control_socket.h"
#include "tools/kalventoctl/ctl_failure.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

using Command = CtlInvocation::Command;
using Reason = CtlFailure::Reason;

// The upper bound for --timeout: 24 hours, 86,400,000 ms, reported to the user as 86400 seconds
// when a value is refused.
constexpr std::chrono::milliseconds LongestTimeout{24 * 3600 * 1000};

// The option objects parse creates, passed along so the helpers read values through the same
// objects the parser was given.
struct CommandOptions {
    QCommandLineOption count, delay, expect, timeout, holdFor, relative, json, output, all;
};

// Every result starts from a default CtlInvocation with only the command set; its other fields
// keep their defaults unless a helper fills them.
CtlInvocation invocation(Command command)
{
    CtlInvocation parsed;
    parsed.command = command;
    return parsed;
}

// Seconds, with up to three decimals ("5", "0.25"), more than 0 and at most longest; none for
// anything else.
std::optional<std::chrono::milliseconds> duration(const QString &text, std::chrono::milliseconds longest)
{
    // Worked example: "0.25" captures "0" and "25", and leftJustified pads "25" to "250", giving
    // 250 ms. "5" leaves the second group empty, which is padded to "000", giving 5000 ms.
    static const QRegularExpression seconds(u"^([0-9]{1,6})(?:\\.([0-9]{1,3}))?$"_s);
    const QRegularExpressionMatch match = seconds.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const std::chrono::milliseconds value{match.captured(1).toLongLong() * 1000
                                          + match.captured(2).leftJustified(3, u'0').toLongLong()};
    // "0" and "0.000" come to 0 and are refused. With at most six integer digits, the product
    // stays far inside long long before it is compared with longest.
    if (value.count() <= 0 || value > longest)
        return std::nullopt;
    return value;
}

// The pattern a reply line must match; a usage error for one that is no regular expression.
QString pattern(const QString &text)
{
    // The expression is built here only to validate it; the invocation keeps the pattern as text.
    const QRegularExpression expression(text);
    if (!expression.isValid())
        throw CtlFailure(Reason::BadPattern, text, expression.errorString());
    return text;
}

// Without --timeout the result is CtlInvocation::DefaultTimeout. Otherwise the value must be a
// duration of at most LongestTimeout, and a refusal names that limit in whole seconds.
std::chrono::milliseconds timeoutOf(const QCommandLineParser &parser, const QCommandLineOption &timeout)
{
    if (!parser.isSet(timeout))
        return CtlInvocation::DefaultTimeout;
    const QString text = parser.value(timeout);
    const auto value = duration(text, LongestTimeout);
    if (!value)
        throw CtlFailure(Reason::BadTimeout, text, QString::number(LongestTimeout.count() / 1000));
    return *value;
}

// words.at(expected) is the first surplus word, and the failure names it. With expected 0, any
// positional word at all is surplus.
void expectNoMore(const QString &command, const QStringList &words, qsizetype expected)
{
    if (words.size() > expected)
        throw CtlFailure(Reason::ExtraArguments, command, words.at(expected));
}

// Every positional word is a key, and there must be at least one. --count must lie from 1 to
// MaxCount and --delay from 0 to MaxDelayMs. An option that is not set leaves the invocation's
// default.
CtlInvocation send(const QCommandLineParser &parser, const CommandOptions &options)
{
    const QCommandLineOption &count = options.count;
    const QCommandLineOption &delay = options.delay;
    CtlInvocation parsed = invocation(Command::Send);
    parsed.keys = parser.positionalArguments();
    if (parsed.keys.isEmpty())
        throw CtlFailure(Reason::NoKeys);
    if (parser.isSet(count)) {
        const QString text = parser.value(count);
        const auto number = DecimalNumber::bounded(text, 1, RemoteCommand::MaxCount);
        if (!number)
            throw CtlFailure(Reason::BadCount, text, QString::number(RemoteCommand::MaxCount));
        parsed.count = *number;
    }
    if (parser.isSet(delay)) {
        const QString text = parser.value(delay);
        // The bounded result is stored before the check, so delayMs itself is tested. An
        // out-of-range or non-numeric text leaves it empty and throws.
        parsed.delayMs = DecimalNumber::bounded(text, 0, RemoteCommand::MaxDelayMs);
        if (!parsed.delayMs)
            throw CtlFailure(Reason::BadDelay, text, QString::number(RemoteCommand::MaxDelayMs));
    }
    if (parser.isSet(options.expect))
        parsed.expect = pattern(parser.value(options.expect));
    return parsed;
}

// The one word the command takes; missing, a usage error of its own.
QString onlyWord(const QCommandLineParser &parser, const QString &command, Reason missing)
{
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        throw CtlFailure(missing);
    // A second word after the one expected is named in the ExtraArguments failure.
    expectNoMore(command, words, 1);
    return words.front();
}

CtlInvocation wait(const QCommandLineParser &parser)
{
    CtlInvocation parsed = invocation(Command::Wait);
    parsed.expect = pattern(onlyWord(parser, u"wait"_s, Reason::NoPattern));
    return parsed;
}

CtlInvocation hold(const QCommandLineParser &parser, const CommandOptions &options)
{
    // The key word is checked first, so a missing key is reported before a missing --for. Both
    // time failures carry LongestHold in whole seconds.
    const QString key = onlyWord(parser, u"hold"_s, Reason::NoHoldKey);
    const QString longest = QString::number(CtlInvocation::LongestHold.count() / 1000);
    if (!parser.isSet(options.holdFor))
        throw CtlFailure(Reason::NoHoldTime, longest);
    const QString text = parser.value(options.holdFor);
    const auto value = duration(text, CtlInvocation::LongestHold);
    if (!value)
        throw CtlFailure(Reason::BadHoldTime, text, longest);
    CtlInvocation parsed = invocation(Command::Hold);
    parsed.keys = {key};
    parsed.holdFor = *value;
    return parsed;
}

// The words come after the command word, so words[0] is the action. With no words at all, value(0)
// gives an empty string and the result is BadPortAction.
CtlInvocation port(const QStringList &words)
{
    const QString action = words.value(0);
    if (action == u"open" || action == u"close") {
        expectNoMore(u"port "_s + action, words, 1);
        return invocation(action == u"open" ? Command::PortOpen : Command::PortClose);
    }
    // "select" without a number also ends here as BadPortAction, not BadPortNumber.
    if (action != u"select" || words.size() < 2)
        throw CtlFailure(Reason::BadPortAction);
    expectNoMore(u"port select"_s, words, 2);
    // Example: "port select 2" gives port 2, provided 2 lies between HandsetPorts::First and Last.
    // "port select 2 3" is refused earlier, naming "3".
    const auto number = DecimalNumber::bounded(words.at(1), HandsetPorts::First, HandsetPorts::Last);
    if (!number)
        throw CtlFailure(Reason::BadPortNumber, words.at(1));
    CtlInvocation parsed = invocation(Command::PortSelect);
    parsed.port = *number;
    return parsed;
}

// What -d was given, checked: a path, a valid name, or the name of the copy without one.
QString checkedCopy(const QString &copy)
{
    // Anything with a slash is taken as a socket path without checks. The unnamed copy's name is
    // accepted whenever CopyName::sameRemote matches it, before invalidity could reject it.
    if (copy.contains(u'/') || CopyName::sameRemote(copy, CopyName::Unnamed))
        return copy;
    const QString invalidity = CopyName::invalidity(copy);
    if (!invalidity.isEmpty())
        throw CtlFailure(Reason::BadCopy, invalidity);
    return copy;
}

// Takes a -d (--device) and its value from the front of the arguments after the program's name.
std::optional<QString> takeLeadingCopy(QStringList &arguments)
{
    // arguments[0] is the program's name. Only the first word after it is looked at, so a -d later
    // in the line is left to QCommandLineParser.
    if (arguments.size() < 2)
        return std::nullopt;
    const QString first = arguments.at(1);
    if (first == u"-d" || first == u"--device") {
        if (arguments.size() < 3)
            throw CtlFailure(Reason::BadArguments, u"Missing value after '%1'."_s.arg(first));
        const QString copy = arguments.at(2);
        // Example: {"kalventoctl", "-d", "x", "send", "KEY_OK"} becomes {"kalventoctl", "send",
        // "KEY_OK"}, and "x" is returned.
        arguments.remove(1, 2);
        return copy;
    }
    for (const QStringView prefix : {QStringView(u"--device="), QStringView(u"-d")}) {
        // Joined forms: "--device=x" and "-dx" each give "x". A bare "--device=" is not taken here
        // and stays in the list.
        if (first.startsWith(prefix) && first.size() > prefix.size()) {
            arguments.removeAt(1);
            return first.sliced(prefix.size());
        }
    }
    return std::nullopt;
}


// send, wait, hold and port check their own words; keys, status, list and follow must have none. A
// command that reaches the end is follow, since parse has already refused every other word.
CtlInvocation parseCommand(const QString &command, const QCommandLineParser &parser,
                           const CommandOptions &options)
{
    const QStringList words = parser.positionalArguments();
    if (command == u"send")
        return send(parser, options);
    if (command == u"wait")
        return wait(parser);
    if (command == u"hold")
        return hold(parser, options);
    if (command == u"port")
        return port(words);
    expectNoMore(command, words, 0);
    if (command == u"keys")
        return invocation(Command::Keys);
    if (command == u"status")
        return invocation(Command::Status);
    if (command == u"list")
        return invocation(Command::List);
    // --relative and --json exclude each other. outputFile stays empty when --output is not set.
    if (parser.isSet(options.relative) && parser.isSet(options.json))
        throw CtlFailure(Reason::RelativeJson);
    CtlInvocation parsed = invocation(Command::Follow);
    parsed.relative = parser.isSet(options.relative);
    parsed.json = parser.isSet(options.json);
    parsed.all = parser.isSet(options.all);
    parsed.outputFile = parser.value(options.output);
    return parsed;
}

} // namespace

namespace CtlCommandLine {

CtlInvocation parse(const QStringList &givenArguments)
{
    QStringList arguments = givenArguments;
    const std::optional<QString> leadingCopy = takeLeadingCopy(arguments);
    if (arguments.size() < 2)
        throw CtlFailure(Reason::NoCommand);
    const QString command = arguments.at(1);
    // Help and version are decided from the command word before any parsing, so "kalventoctl help
    // extra" still returns Help.
    if (command == u"--help" || command == u"-h" || command == u"help")
        return invocation(Command::Help);
    if (command == u"--version")
        return invocation(Command::Version);

    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s});
    const QCommandLineOption copy(QStringList{u"d"_s, u"device"_s}, {}, u"NAME|PATH"_s);
    const QCommandLineOption count(u"count"_s, {}, u"N"_s);
    const QCommandLineOption delay(u"delay"_s, {}, u"MS"_s);
    const QCommandLineOption expect(u"expect"_s, {}, u"REGEX"_s);
    const QCommandLineOption timeout(u"timeout"_s, {}, u"SECONDS"_s);
    const QCommandLineOption holdFor(u"for"_s, {}, u"SECONDS"_s);
    const QCommandLineOption relative(u"relative"_s);
    const QCommandLineOption json(u"json"_s);
    const QCommandLineOption output(u"output"_s, {}, u"FILE"_s);
    const QCommandLineOption all(u"all"_s);
    // -h and -d are accepted by every command, and --timeout by all but keys. Each command adds
    // only its own options, so --count after wait is refused as UnknownOption.
    parser.addOptions({help, copy});
    if (command != u"keys")
        parser.addOption(timeout);
    if (command == u"send") {
        parser.addOptions({count, delay, expect});
    } else if (command == u"hold") {
        parser.addOption(holdFor);
    } else if (command == u"follow") {
        parser.addOptions({relative, json, output, all});
    } else if (command != u"wait" && command != u"keys" && command != u"port" && command != u"status"
               && command != u"list") {
        throw CtlFailure(Reason::UnknownCommand, command);
    }
    // The command word is dropped before parsing, so positionalArguments holds only the command's
    // own words. first(1) keeps the program name that QCommandLineParser expects to come first.
    if (!parser.parse(arguments.first(1) + arguments.sliced(2))) {
        const QStringList unknown = parser.unknownOptionNames();
        // The first unknown option is named with one dash for a one-letter name and two otherwise.
        if (!unknown.isEmpty())
            throw CtlFailure(Reason::UnknownOption, command,
                             (unknown.front().size() == 1 ? u"-"_s : u"--"_s) + unknown.front());
        throw CtlFailure(Reason::BadArguments, parser.errorText());
    }
    // A -h after the command also gives Help, before the command's words are checked.
    if (parser.isSet(help))
        return invocation(Command::Help);
    // A leading -d and one given after the command are counted together, so any two are refused.
    const QStringList copies = parser.values(copy) + (leadingCopy ? QStringList{*leadingCopy} : QStringList());
    if (copies.size() > 1)
        throw CtlFailure(Reason::BadArguments, u"-d given more than once"_s);
    // list reaches every copy, so it takes no -d.
    if (!copies.isEmpty() && command == u"list")
        throw CtlFailure(Reason::CopyNotTaken, command);

    CtlInvocation parsed =
        parseCommand(command, parser, {count, delay, expect, timeout, holdFor, relative, json, output, all});
    // keys never had --timeout added, so for keys the option is not read and the field keeps its
    // default.
    if (command != u"keys")
        parsed.timeout = timeoutOf(parser, timeout);
    // parsed.all is set only by follow, so --all together with -d is refused only there.
    if (!copies.isEmpty() && parsed.all)
        throw CtlFailure(Reason::AllWithCopy);
    // The copy is checked after the command's words, so a usage error in those words is reported
    // before a bad copy name.
    if (!copies.isEmpty())
        parsed.copy = checkedCopy(copies.front());
    return parsed;
}

// The command summary that help embeds at its start.
QString usage()
{
    return u"Usage: kalventoctl [-d NAME|PATH] send KEY... [--count N] [--delay MS]\n"
           u"                      [--expect REGEX] [--timeout SECONDS]\n"
           u"       kalventoctl [-d NAME|PATH] wait REGEX [--timeout SECONDS]\n"
           u"       kalventoctl [-d NAME|PATH] hold KEY --for SECONDS [--timeout SECONDS]\n"
           u"       kalventoctl keys\n"
           u"       kalventoctl [-d NAME|PATH] port open|close|select N [--timeout SECONDS]\n"
           u"       kalventoctl [-d NAME|PATH] status [--timeout SECONDS]\n"
           u"       kalventoctl [-d NAME|PATH] follow [--relative | --json] [--output FILE]\n"
           u"       kalventoctl follow --all [--relative | --json] [--output FILE]\n"
           u"       kalventoctl list [--timeout SECONDS]\n"
           u"       kalventoctl --help | --version\n"_s;
}

QString help()
{
    // %1 to %7 are filled from the constants the parsers check against, so the stated bounds and
    // defaults match what parse enforces. %4, the socket path, appears twice.
    return u"kalventoctl works a running Kalvento through its remote-control socket.\n\n"_s + usage()
        + uR"(
  -d NAME|PATH     The copy to work: the one named NAME in its settings
                   ([Remote] Name=; kalvento for the copy without a name), or
                   the one at the socket PATH (anything with a /); the letters'
                   case does not matter. Without -d, the one copy that runs; with
                   several running, nothing is done.
  --timeout S      How long a copy may stay silent (default %5): connecting,
                   and each answer; a copy that still answers VERSION on a
                   second connection is busy, not silent, and is waited for.
                   Also how long send --expect and wait wait for their line.
  send KEY...      Presses the keys in order, as clicks on them would. A key is a
                   name (KEY_OK) or the code it sends (0x1d, 29).
    --count N      Presses each key N times (1 to %1, default 1).
    --delay MS     Pauses MS milliseconds between frames (0 to %2, default %3).
    --expect REGEX Then waits for a line from the device, received after the
                   first frame went out, that matches REGEX (a Perl-compatible
                   regular expression, found anywhere in the line), and prints it;
                   at most --timeout after the last frame.
  wait REGEX       Waits for a line from the device that matches REGEX, and
                   prints it; at most --timeout.
  hold KEY --for S Holds the key down for S seconds (at most %6): its frame
                   repeats every %7 ms, as a held handset key does. Interrupted
                   (Ctrl-C), it lets go of the key first; interrupted while it
                   waits for its turn, it leaves and nothing is pressed.
  keys             Lists the keys: name, code and legend.
  port open        Opens the port, as "Open PORT" in the menu does.
  port close       Closes the port.
  port select N    Selects COM1 to COM4 and saves the choice, as the menu does.
  status           Prints the copy's name, the selected port, whether it is
                   open, and its device.
  follow           Prints the console's lines as they come, each behind its time
                   of day, until interrupted; also while the console is hidden;
                   and, in lines starting with "--", the port opening, closing or
                   lost, and failures.
    --relative     Times in seconds since the first line instead.
    --json         One JSON object a line instead (see kalventoctl(1)).
    --output FILE  Appends the lines to FILE instead of printing them.
    --all          Every copy that runs, and those that start later, in one
                   stream in the order of time, each line with its copy's name.
  list             Prints a line as status does for every copy that runs, and
                   "NAME not answering" for one that stays silent.

Exit status: 0 on success, 1 when Kalvento is not running or refuses, 2 for
wrong arguments, 3 when no matching line came in time (--expect, wait), 4 when
a copy answered nothing within --timeout, not even VERSION (stopped, hung).
Sockets: %4, or %4-NAME for a copy named NAME
See kalventoctl(1).
)"_s.arg(QString::number(RemoteCommand::MaxCount), QString::number(RemoteCommand::MaxDelayMs),
         QString::number(RemoteCommand::DefaultDelayMs), RemoteControlSocket::path(),
         QString::number(CtlInvocation::DefaultTimeout.count() / 1000),
         QString::number(CtlInvocation::LongestHold.count() / 1000),
         QString::number(RemoteCommand::HoldRepeatMs));
}

} // namespace CtlCommandLine
