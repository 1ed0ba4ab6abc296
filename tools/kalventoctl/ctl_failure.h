#pragma once
// Why kalventoctl could not do what it was asked, as the one line it prints ("kalventoctl: ...")
// and the exit status it ends with.

#include <QString>

#include <stdexcept>

class CtlFailure : public std::runtime_error {
public:
    enum class Reason {
        // Using the program: exit status 1.
        NotRunning,           // nothing listens at the socket: its path
        SeveralRunning,       // no copy chosen, and several run: their names
        Connect,              // the path, the system's text
        Send,                 // the path, the system's text
        Receive,              // the path, the system's text
        ClosedEarly,          // the request
        NotUnderstood,        // the request, the line that made no sense
        StreamNotUnderstood,  // the line after FOLLOW that made no sense
        Refused,              // the program's own text: an unknown key, a port failure
        RefusedSilently,      // the request the program refused without a text
        Output,               // the file, why it cannot be written
        EndedWhileWaiting,    // the pattern waited for
        // No matching line in time: exit status 3.
        NoReply,              // the pattern, the seconds waited
        // Wrong arguments: exit status 2, and the usage follows the line.
        NoCommand,
        UnknownCommand,       // the command
        BadArguments,         // what QCommandLineParser says
        NoKeys,
        BadCount,             // the count given, the largest count
        BadDelay,             // the delay given, the longest delay
        BadPortAction,
        BadPortNumber,        // the number given
        ExtraArguments,       // the command, the first argument too many
        BadCopy,              // what -d was given
        CopyNotTaken,         // the command that takes no -d
        BadPattern,           // the pattern, what is wrong with it
        BadTimeout,           // the time given, the longest
        TimeoutWithoutExpect,
        NoPattern,
        NoHoldKey,
        BadHoldTime,          // the time given, the longest
        RelativeJson,
    };

    static constexpr int ExitFailure = 1;
    static constexpr int ExitUsage = 2;
    static constexpr int ExitNoReply = 3;

    // The reason's text with the arguments in its placeholders; osError is the system's error
    // number behind it, 0 for none.
    CtlFailure(Reason reason, const QString &first = {}, const QString &second = {}, int osError = 0);

    Reason reason() const { return m_reason; }
    int osError() const { return m_osError; }
    bool isUsageError() const;
    int exitStatus() const;

private:
    Reason m_reason;
    int m_osError;
};
