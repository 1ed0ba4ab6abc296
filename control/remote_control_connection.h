#pragma once
// One client of the remote-control socket. It cuts what the client sends into request lines and
// hands them on one at a time: the next line is read only once the last one has been answered,
// and only while fewer than AnswerBacklog bytes of answers wait for the client to take them. So
// a client can send many requests at once and get its answers in order, while what waits unread
// stays in the socket, and one that never reads its answers costs a bounded amount of memory. A
// line longer than MaxLineLength, or one that does not end, is answered with an error and the
// connection is closed.
//
// A follower (after FOLLOW) gets stream lines instead; what it sends from then on is read and
// dropped. A follower that reads slower than lines come never holds more than FollowerBacklog
// bytes here: lines beyond that are counted as missed, and once it has caught up it is told how
// many with a line "MISSED <count>" before the next line.

#include <QByteArray>
#include <QObject>

class QLocalSocket;

class RemoteControlConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MaxLineLength = 4096;
    static constexpr qint64 AnswerBacklog = 64 * 1024;
    static constexpr qint64 FollowerBacklog = 256 * 1024;

    // Takes over a connected socket; its key presses start with delayMs between frames.
    RemoteControlConnection(QLocalSocket *socket, int delayMs, QObject *parent);

    // Answers the request handed on last and goes on to the next one.
    void answer(const QByteArray &reply);

    // From now on a follower.
    void follow();
    bool isFollowing() const { return m_following; }
    // Queues one line of the stream, or counts it as missed.
    void sendStreamLine(const QByteArray &line);
    // Counts lines the follower will never see, as if they had been missed here.
    void countMissed(qint64 lines);

    // The delay between frames for this connection's key presses.
    int delayMs() const { return m_delayMs; }
    void setDelayMs(int delay) { m_delayMs = delay; }

Q_SIGNALS:
    // One line, without its line end (a CR before the LF is kept: it is part of what came).
    void requestReceived(const QByteArray &line);
    // The client went away; the object is deleted later.
    void disconnected();

private:
    void readRequests();
    void catchUp();
    void written();

    QLocalSocket *const m_socket;
    QByteArray m_unread;  // the start of the next request, at most MaxLineLength + 1 bytes
    bool m_answerPending = false;
    bool m_following = false;
    qint64 m_missed = 0;
    int m_delayMs;
};
