#pragma once
// Why kalventoctl could not do what it was asked, as the one line it prints ("kalventoctl: ...")
// and the exit status it ends with.

#include <QString>

#include <chrono>
#include <stdexcept>

class CtlFailure : public std::runtime_error {
public:
    enum class Reason {
        // Using the program: exit status 1.
        NotRunning,           // there is no socket: its path
        LeftBehind,           // the socket, which a copy that ended left behind
        CopyNotRunning,       // the copy's name, the names of the copies that run
        NoCopyRunning,        // the copy's name, when no copy runs at all
        SeveralRunning,       // no copy chosen, and several run: their names
        Connect,              // the path, the system's text
        Send,                 // the path, the system's text
        Receive,              // the path, the system's text
        ClosedEarly,          // the request
        AnswerTooLong,        // the request, the most it may hold ("4096 lines")
        LineTooLong,          // the most a line may hold
        NotUnderstood,        // the request, the line that made no sense
        StreamNotUnderstood,  // the line after FOLLOW that made no sense
        Refused,              // the program's own text: an unknown key, a port failure
        RefusedSilently,      // the request the program refused without a text
        Output,               // the file, why it cannot be written
        EndedWhileWaiting,    // the pattern waited for
        Interrupted,          // a signal came while a request waited (hold catches it)
        // No matching line in time: exit status 3.
        NoReply,              // the pattern, the seconds waited
        // The copy answers nothing, not even VERSION on a second connection: exit status 4.
        NotAnswering,         // the copy's socket, the seconds of silence
        // Wrong arguments: exit status 2, and the usage follows the line.
        NoCommand,
        UnknownCommand,       // the command
        BadArguments,         // what QCommandLineParser says
        UnknownOption,        // the command, the option as given ("--bogus")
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
        NoPattern,
        NoHoldKey,
        NoHoldTime,           // the longest
        BadHoldTime,          // the time given, the longest
        RelativeJson,
        AllWithCopy,
    };

    static constexpr int ExitFailure = 1;
    static constexpr int ExitUsage = 2;
    static constexpr int ExitNoReply = 3;
    static constexpr int ExitNotAnswering = 4;

    // The reason's text with the arguments in its placeholders; osError is the system's error
    // number behind it, 0 for none.
    CtlFailure(Reason reason, const QString &first = {}, const QString &second = {}, int osError = 0);

    Reason reason() const { return m_reason; }
    int osError() const { return m_osError; }
    bool isUsageError() const;
    int exitStatus() const;

    // A duration as the texts give it: "5", "0.25".
    static QString seconds(std::chrono::milliseconds duration);

private:
    Reason m_reason;
    int m_osError;
};
