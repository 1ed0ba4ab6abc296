/*
 * Copies the text character by character, replacing control characters and the two separators with
 * escape text.
 */
#include "tools/kalventoctl/terminal_text.h"

using namespace Qt::StringLiterals;

namespace TerminalText {

QString escaped(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // ESC (0x1b) becomes \x1b and DEL becomes \x7f, while a tab is kept as it is.
        const bool control = (code < 0x20 && code != u'\t') || (code >= 0x7f && code <= 0x9f);
        if (control)
            shown += u"\\x%1"_s.arg(uint(code), 2, 16, QChar(u'0'));
        else if (code == 0x2028 || code == 0x2029)
            shown += u"\\u%1"_s.arg(uint(code), 4, 16);
        else
            shown += c;
    }
    return shown;
}

} // namespace TerminalText
