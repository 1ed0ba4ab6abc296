#pragma once
// One client of the remote-control socket. It cuts what the client sends into request lines and
// hands them on one at a time: the next line is taken only once the last one has been answered,
// and only while fewer than AnswerBacklog bytes of answers wait for the client to take them.
// Until then reading pauses, and what the client sends beyond one line stays in the system. So a
// client can send many requests at once and get its answers in order, while one that never
// reads its answers costs a bounded amount of memory.
//
// A request is a line of at most MaxLineLength bytes, not counting its line end (LF, or CR LF).
// A longer line, a line that has not ended MaxLineWait after it began (while the connection was
// reading), or a last line without a line end is answered with an error, and the connection is
// closed.
//
// The client's end of file (it shut down its writing side) means no more requests: those that
// came before it are all answered, in order, and then the connection closes. A client that has
// left (closed its end both ways) gets nothing more; isGone() tells the server to stop its work.
//
// A follower (after FOLLOW) gets stream records instead (FollowerFanOut), at most
// FollowerBacklog bytes of them waiting here; what it sends from then on is read and dropped,
// and it is never timed out.

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QTimer>

#include <chrono>

class LocalSocketConnection;

class RemoteControlConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MaxLineLength = 4096;
    static constexpr qint64 AnswerBacklog = 64 * 1024;
    static constexpr qint64 FollowerBacklog = 256 * 1024;

    // Takes over a connection; its key presses start with delayMs between frames.
    RemoteControlConnection(LocalSocketConnection *socket, int delayMs,
                            std::chrono::milliseconds maxLineWait, QObject *parent);

    // Answers the request handed on last and goes on to the next one.
    void answer(const QByteArray &reply);

    // From now on a follower.
    void follow();
    bool isFollowing() const { return m_following; }
    // A follower's records, size bytes of records from from on, written as the client takes them
    // (LocalSocketConnection::writeShared). False, and nothing is queued, when they do not fit
    // within FollowerBacklog with what waits.
    bool writeStream(const QByteArray &records, qsizetype from, qsizetype size);
    // The bytes that wait for the client to take them.
    qsizetype bytesToWrite() const;
    // Writes as much of them as the client takes now (LocalSocketConnection::flush).
    void flush();
    // The program ends: no more requests are taken; the client gets what waits for it, and then
    // lastBytes, whatever the bound; then the connection closes.
    void end(QByteArrayView lastBytes = {});

    // The delay between frames for this connection's key presses.
    int delayMs() const { return m_delayMs; }
    void setDelayMs(int delay) { m_delayMs = delay; }

    // Whether the client has left, asking the system.
    bool isGone();

Q_SIGNALS:
    // One request line, without its line end.
    void requestReceived(const QByteArray &line);
    // A follower took some of what waited for it.
    void outputTaken();
    // The connection is over: the client left, or it was closed; the object is deleted later.
    void closed();

private:
    void takeRequests();
    void refuseAndClose(QByteArrayView request, const QString &failure);

    LocalSocketConnection *const m_socket;
    QTimer m_lineTimer;  // runs while a line has begun and not ended
    bool m_answerPending = false;
    bool m_following = false;
    int m_delayMs;
};
