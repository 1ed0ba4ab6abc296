#pragma once
// What a key press sends to the device, and the console line that echoes it.

#include <QByteArray>
#include <QString>

namespace KeyFrame {

// 0x55, 0x08 and the key code: three bytes, nothing before or after.
QByteArray frame(quint8 keyCode);

// "=>Keykode: " and the key code as two upper-case hexadecimal digits.
QString echoLine(quint8 keyCode);

} // namespace KeyFrame
