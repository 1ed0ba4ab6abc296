/*
 * Turns a CtlFailure's reason and up to two arguments into the one message line it carries, and
 * maps the reason to an exit status. A constexpr table holds one text per reason in the enum's
 * order, so the reason's value indexes it directly, and a static_assert checks that order at
 * compile time. The constructor fills the placeholders before std::runtime_error stores the text.
 * isUsageError and exitStatus read only the stored reason, and rely on every usage reason coming
 * from NoCommand on in the enum.
 */
#include "tools/kalventoctl/ctl_failure.h"

#include <array>
#include <cstddef>

using namespace Qt::StringLiterals;

namespace {

using Reason = CtlFailure::Reason;

// One row of the table: the reason it belongs to, kept so the order can be checked, and its text
// with %1 and %2 placeholders.
struct ReasonText {
    Reason reason;
    QStringView text;
};

// The one place the texts live.
constexpr std::array<ReasonText, 40> ReasonTexts{{
    {Reason::NotRunning, u"Kalvento is not running (no remote-control socket at %1); start it with: kalvento"},
    {Reason::LeftBehind, u"Kalvento is not running: the socket %1 is left from a copy that ended"},
    {Reason::CopyNotRunning, u"no copy named \"%1\" runs; the copies that run: %2"},
    {Reason::NoCopyRunning, u"no copy named \"%1\" runs, nor any other copy"},
    {Reason::SeveralRunning, u"several copies run: %1; choose one with -d NAME"},
    {Reason::Connect, u"cannot connect to %1: %2"},
    {Reason::Send, u"cannot send to %1: %2"},
    {Reason::Receive, u"cannot read from %1: %2"},
    {Reason::ClosedEarly, u"Kalvento closed the connection before it answered \"%1\""},
    {Reason::AnswerTooLong, u"Kalvento's answer to \"%1\" is longer than %2"},
    {Reason::LineTooLong, u"Kalvento sent a line longer than %1 bytes"},
    {Reason::NotUnderstood, u"Kalvento's answer to \"%1\" is not understood: \"%2\""},
    {Reason::StreamNotUnderstood, u"Kalvento sent a line that is not understood: \"%1\""},
    {Reason::Refused, u"%1"},
    {Reason::RefusedSilently, u"Kalvento refused \"%1\" without saying why"},
    {Reason::Output, u"cannot write to %1: %2"},
    {Reason::EndedWhileWaiting, u"Kalvento ended before a line matching \"%1\" came"},
    {Reason::Interrupted, u"interrupted"},
    {Reason::NoReply, u"no line matching \"%1\" came within %2 s"},
    {Reason::NotAnswering, u"Kalvento at %1 answered nothing for %2 s (not even VERSION); it may be stopped"},
    {Reason::NoCommand, u"no command given"},
    {Reason::UnknownCommand, u"unknown command \"%1\""},
    {Reason::BadArguments, u"%1"},
    {Reason::UnknownOption, u"%1 takes no option \"%2\""},
    {Reason::NoKeys, u"send needs at least one key"},
    {Reason::BadCount, u"--count takes a number from 1 to %2, not \"%1\""},
    {Reason::BadDelay, u"--delay takes milliseconds from 0 to %2, not \"%1\""},
    {Reason::BadPortAction, u"port takes open, close or select N"},
    {Reason::BadPortNumber, u"port select takes a port from 1 to 4, not \"%1\""},
    {Reason::ExtraArguments, u"%1 takes no argument \"%2\""},
    {Reason::BadCopy, u"-d takes a copy's name or a socket's path (with a /): %1"},
    {Reason::CopyNotTaken, u"%1 takes no -d"},
    {Reason::BadPattern, u"\"%1\" is no regular expression: %2"},
    {Reason::BadTimeout, u"--timeout takes seconds, more than 0 and at most %2, not \"%1\""},
    {Reason::NoPattern, u"wait needs the regular expression a line must match"},
    {Reason::NoHoldKey, u"hold needs the key to hold"},
    {Reason::NoHoldTime, u"hold needs --for SECONDS, more than 0 and at most %1"},
    {Reason::BadHoldTime, u"hold takes --for SECONDS, more than 0 and at most %2, not \"%1\""},
    {Reason::RelativeJson, u"--relative and --json do not go together: JSON records carry the time since 1970"},
    {Reason::AllWithCopy, u"follow --all follows every copy and takes no -d"},
}};

// Row i must hold the reason whose value is i; a swapped or missing row makes the static_assert
// below fail at compile time instead of printing another reason's text.
constexpr bool tableFollowsEnumOrder()
{
    for (std::size_t i = 0; i < ReasonTexts.size(); ++i) {
        if (static_cast<std::size_t>(ReasonTexts[i].reason) != i)
            return false;
    }
    return true;
}
static_assert(tableFollowsEnumOrder(), "ReasonTexts is looked up by the reason's value");

// Example: BadCount has %1 and %2, so textOf(BadCount, "0", "100") gives: --count takes a number
// from 1 to 100, not "0".
std::string textOf(Reason reason, const QString &first, const QString &second)
{
    // at() checks the index, so a reason value outside the table throws std::out_of_range rather
    // than reading past it.
    const QString text = ReasonTexts.at(static_cast<std::size_t>(reason)).text.toString();
    // Each text has as many arguments as placeholders; arg() fills them in one pass, so a
    // placeholder inside an argument (a key named "%2") stays as it is.
    if (text.contains(u"%2"))
        return text.arg(first, second).toStdString();
    // A text with only %1 ignores second; one with no placeholder, such as NoCommand, ignores both
    // arguments.
    if (text.contains(u"%1"))
        return text.arg(first).toStdString();
    return text.toStdString();
}

} // namespace

CtlFailure::CtlFailure(Reason reason, const QString &first, const QString &second, int osError)
    : std::runtime_error(textOf(reason, first, second))
    , m_reason(reason)
    , m_osError(osError)
{
}

// Ten significant digits and no trailing zeros: 5000 ms gives "5", 250 ms gives "0.25".
QString CtlFailure::seconds(std::chrono::milliseconds duration)
{
    return QString::number(double(duration.count()) / 1000.0, 'g', 10);
}

bool CtlFailure::isUsageError() const
{
    // Every reason from NoCommand on is a usage error, so a new usage reason has to go after
    // NoCommand and any other reason before it.
    return m_reason >= Reason::NoCommand;
}

// Usage errors end with 2, NoReply with 3, NotAnswering with 4, and every other reason with 1.
int CtlFailure::exitStatus() const
{
    if (isUsageError())
        return ExitUsage;
    if (m_reason == Reason::NoReply)
        return ExitNoReply;
    return m_reason == Reason::NotAnswering ? ExitNotAnswering : ExitFailure;
}
