/*
 * Writes one message to standard error as a single line with the program's prefix, and flushes it
 * at once.
 */
#include "app/terminal_message.h"

#include <cstdio>

using namespace Qt::StringLiterals;

void TerminalMessage::write(const QString &text)
{
    const QByteArray line = (u"kalvento: "_s + text + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
