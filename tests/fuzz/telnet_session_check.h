#pragma once
// What must hold for any bytes an RFC 2217 console server sends a port: the telnet session takes
// them cut anywhere with the same outcome, gives back no more device bytes than came, answers
// only with whole negotiations and never more of them than it was sent, and reads the device's
// data back exactly as the port escapes it. Shared by the fuzz target and the test that replays
// its corpus.

#include <QByteArrayView>
#include <QString>

// Why the input breaks a promise; empty when none does.
QString telnetSessionFault(QByteArrayView input);
