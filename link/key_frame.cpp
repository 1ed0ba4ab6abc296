/*
 * Builds a key's three-byte frame and its console echo from the key code alone.
 */
#include "link/key_frame.h"

using namespace Qt::StringLiterals;

QByteArray KeyFrame::frame(quint8 keyCode)
{
    const char bytes[] = {'\x55', '\x08', static_cast<char>(keyCode)};
    return QByteArray(bytes, sizeof bytes);
}

QString KeyFrame::echoLine(quint8 keyCode)
{
    // Key code 24 is 0x18, so the line ends in 18; code 10 ends in 0A.
    return u"=>Keykode: "_s + u"%1"_s.arg(uint(keyCode), 2, 16, QChar(u'0')).toUpper();
}
