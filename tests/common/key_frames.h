#pragma once
// What the device gets for a key: the frame as the protocol writes it, spelt out here rather than
// taken from the program, so that a test of the program's frames compares with something else.

#include <QByteArray>

inline QByteArray keyFrame(quint8 code)
{
    return QByteArray("\x55\x08", 2) + char(code);
}
