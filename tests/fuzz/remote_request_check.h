#pragma once
// What must hold for any bytes a client sends to the remote-control socket, checked line by line
// as the socket cuts them: the request parser takes every line without failing, what it makes of
// one stays within the bounds the socket promises, and the answer framed for it reads back as
// one lircd packet. Shared by the fuzz target and the test that replays its corpus.

#include <QByteArrayView>
#include <QString>

// Why the input breaks a promise, for the first line that does; empty when none does.
QString remoteRequestFault(QByteArrayView input);
