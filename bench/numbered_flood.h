#pragma once
// The reply flood the benchmarks send: numbered lines of 40 characters and CR LF, each one its
// own, so that a lost or damaged line shows.

#include <QByteArray>

inline QByteArray numberedFlood(int lines)
{
    QByteArray flood;
    flood.reserve(qsizetype(lines) * 42);
    for (int i = 0; i < lines; ++i)
        flood += "A" + QByteArray::number(i).rightJustified(7, '0') + " abcdefghijklmnopqrstuvwxyz01234\r\n";
    return flood;
}
