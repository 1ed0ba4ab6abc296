/*
 * Checks a copy's name against its rules and maps names to the remote they serve. invalidity
 * reports only the first rule the name breaks, and sameRemote is the one comparison used both for
 * the reserved name and between remotes.
 */
#include "control/copy_name.h"

#include "control/ascii_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// ASCII only: comparing QChar values keeps the letters and digits of every other script out.
bool isNameCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
        || c == u'.' || c == u'_' || c == u'-';
}

} // namespace

namespace CopyName {

QString invalidity(QStringView name)
{
    const QString rule = u"a name is 1 to %1 of A-Z a-z 0-9 . _ -, not starting with . or -"_s.arg(MaxLength);
    if (name.isEmpty())
        return u"the copy's name is empty: %1"_s.arg(rule);
    // Length comes before the characters, so an over-long name is reported by its length whatever
    // it holds.
    if (name.size() > MaxLength)
        return u"the copy's name %1 is longer than %2 characters"_s.arg(AsciiText::quoted(name)).arg(MaxLength);
    if (!std::all_of(name.begin(), name.end(), isNameCharacter) || name.front() == u'.'
        || name.front() == u'-')
        return u"the copy's name %1 is not valid: %2"_s.arg(AsciiText::quoted(name), rule);
    // The reserved name is compared through sameRemote, so "KALVENTO" or "Kalvento" is refused
    // too.
    if (sameRemote(name, Unnamed))
        return u"the copy's name %1 is the remote of the copy without a name; give it another"_s.arg(AsciiText::quoted(name));
    return {};
}

QString remoteOf(QStringView name)
{
    return (name.isEmpty() ? Unnamed : name).toString();
}

bool sameRemote(QStringView a, QStringView b)
{
    return AsciiText::equalsIgnoringCase(a, b);
}

} // namespace CopyName
