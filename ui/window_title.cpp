/*
 * Builds a copy's titles by inserting its name before the program's title, joined by the em-dash
 * separator.
 */
#include "ui/window_title.h"

#include "app/application.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView Separator = u" — ";

} // namespace

QString WindowTitle::withCopyName(const QString &title, QStringView copyName)
{
    if (copyName.isEmpty())
        return title;
    const QString named = copyName + Separator + ProgramTitle;
    if (title == ProgramTitle)
        return named;
    // Only the program's title is chopped; the separator before it stays, and the name follows it.
    if (title.endsWith(Separator + ProgramTitle))
        return title.chopped(ProgramTitle.size()) + named;
    return title + Separator + named;
}
