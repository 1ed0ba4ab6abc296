#pragma once
// What a port on a device behind a console server needs of the operating system: a TCP
// connection made within a deadline, watched so that a peer that stops answering is noticed
// within about ten seconds, and the sends and receives on it. Failures are EComPort with the
// system's error number (errno).

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QString>

namespace NetworkSocketOs {

// Connects to port of host (a name, or an IPv4 or IPv6 address), trying each address the name
// has in turn, all before the deadline; returns the connected, non-blocking socket. Throws
// EComPort (Open): ECONNREFUSED when nothing listens, ETIMEDOUT when the host does not answer in
// time, ENOENT (with the resolver's words as its reason) when the name has no address.
int connectTo(const QString &host, quint16 port, QDeadlineTimer deadline);

// Turns on TCP keepalive with short intervals, and a limit on how long sent bytes may go
// unacknowledged: a connection whose peer stopped answering fails with ETIMEDOUT within
// LossDetectionSeconds. Key frames leave at once (no Nagle delay). Throws EComPort (Open).
void watchConnection(int socket);
inline constexpr int LossDetectionSeconds = 10;

// Waits until the socket has something to read (or has failed) or the deadline has passed;
// false when it passed. Throws EComPort (Read) when the wait itself fails.
bool waitReadable(int socket, QDeadlineTimer deadline);

// What a receive brought: count bytes (0: nothing there now), or the connection's end with the
// system's error number, ECONNRESET for a peer that closed it.
struct Received {
    qint64 count = 0;
    int lossError = 0;  // non-zero when the connection is gone
};
Received receive(int socket, char *into, qsizetype space);

// Sends as many bytes as go before the deadline, waiting while the socket has no room; returns
// how many went. Never raises SIGPIPE. Throws EComPort (Write) when the connection fails.
qint64 send(int socket, QByteArrayView bytes, QDeadlineTimer deadline);

// Ends the connection in order: tells the peer that nothing more comes and waits, until the
// deadline at most, for the peer to end its side too, dropping what it still sends. A console
// server serves one connection per device and lets the device go as it ends the connection; a
// port that opens again at once is then not refused as a second user.
void finishConnection(int socket, QDeadlineTimer deadline);
// Closes the socket; what was sent still goes out.
void closeSocket(int socket);

} // namespace NetworkSocketOs
