#pragma once
// The program's own messages to whoever started it, on standard error, as "kalvento: <text>" and
// a line end: what the command line got wrong, why there is no display or no socket, and the
// failures of a program without a display. Lines of text after its first follow as they are.

#include <QString>

namespace TerminalMessage {

void write(const QString &text);

} // namespace TerminalMessage
