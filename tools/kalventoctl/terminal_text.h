#pragma once
// What a server sent, made safe to print on a terminal or into a log read line by line: a
// hostile or broken server must not move the cursor, change colours (ESC sequences), hide text
// (NUL) or break a line in two. Every control character but the tab (C0, DEL, C1) becomes \xHH,
// and the line and paragraph separators (U+2028, U+2029) \u2028 and \u2029. The program itself
// sends its console's controls as visible symbols; this is for anything else.

#include <QString>
#include <QStringView>

namespace TerminalText {

QString escaped(QStringView text);

} // namespace TerminalText
