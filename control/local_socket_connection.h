#pragma once
// One connection of a local stream socket (a Unix domain socket), owned with its descriptor and
// served from the event loop of the thread that owns the object; nothing here waits.
//
// What the peer sends is read into an input buffer of at most inputBound bytes, while reading is
// wanted (setReading) and the buffer has room: the rest waits in the system, and the peer's
// writes block once the system's buffer is full too. What is written waits in an output buffer
// of at most outputBound bytes until the peer takes it. The read notifier is on while the
// connection may take more (and goes off the first time it fires when it may not), the write
// notifier only while output waits.
//
// The peer's end of file (it shut down its writing side) only means that nothing more will come:
// atEnd(), and reading stops. The peer has left when the system reports a hang-up (POLLHUP: its
// end is closed both ways), resets the connection, or a write finds nobody reading (EPIPE).
// Then, or once closeWhenWritten() has written everything, the connection is over: its
// descriptor is closed, nothing more is read or written, and closed() is emitted from the event
// loop, never from inside a call on the object.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>

#include <chrono>
#include <deque>

class QSocketNotifier;

class LocalSocketConnection : public QObject {
    Q_OBJECT
public:
    // Takes over a connected, non-blocking descriptor.
    LocalSocketConnection(qintptr descriptor, qsizetype inputBound, qsizetype outputBound,
                          QObject *parent = nullptr);
    ~LocalSocketConnection() override;

    // Whether the peer runs as the same user as this process.
    bool isPeerSameUser() const;

    // What has been read and not taken yet.
    const QByteArray &input() const { return m_input; }
    void takeInput(qsizetype size);
    // The peer will send nothing more.
    bool atEnd() const { return m_atEnd; }
    // Whether to read more while the input buffer has room. Off until set.
    void setReading(bool wanted);

    // Queues bytes for the peer and starts writing them. False, and nothing is queued, when they
    // do not fit within the output bound, or the connection is over.
    bool write(QByteArrayView bytes);
    // The same for size bytes of bytes from from on, queued without a copy: bytes that many
    // connections are written stay in memory once.
    bool writeShared(const QByteArray &bytes, qsizetype from, qsizetype size);
    // Writes as much of the output as the peer takes now, without waiting for the event loop or
    // the next write.
    void flush();
    qsizetype bytesToWrite() const { return m_outputSize; }
    // Ends the connection once everything queued, and then lastBytes, has been written. The last
    // bytes go beyond the output bound: a last word always has its place.
    void closeWhenWritten(QByteArrayView lastBytes = {});

    // Writes what waits for each connection, waiting for the peers to take it, until everything
    // is written or the time is up. Blocks the calling thread: for the end of the program, once
    // its event loop has ended; what is not written by then never will be.
    static void writeWaiting(const QList<LocalSocketConnection *> &connections,
                             std::chrono::milliseconds time);

    // Asks the system whether the peer has left; if it has, the connection is over.
    bool checkPeerLeft();
    bool isOver() const { return m_descriptor == -1; }

Q_SIGNALS:
    // The input grew, or its end came.
    void inputArrived();
    // The peer took some of the output: once for everything it took since the event loop last
    // ran, never from inside a call on the object.
    void bytesWritten();
    // The connection is over (see above).
    void closed();

private:
    // What waits to be written: a part of a byte array, which others may share unless own.
    struct OutputPart {
        QByteArray bytes;
        qsizetype from = 0;
        qsizetype to = 0;
        bool own = false;
    };

    // Whether reading is wanted and the input buffer has room.
    bool mayRead() const;
    void readInput();
    void queueCopy(QByteArrayView bytes);
    void writeOutput();
    // Forgets the first count bytes of the output: they have been written.
    void dropWritten(qsizetype count);
    void tellBytesWritten();
    void updateNotifiers();
    void finish(bool peerLeft);

    int m_descriptor = -1;
    const qsizetype m_inputBound;
    const qsizetype m_outputBound;
    QByteArray m_input;
    std::deque<OutputPart> m_output;
    qsizetype m_outputSize = 0;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    bool m_readingWanted = false;
    bool m_atEnd = false;
    bool m_closeWhenWritten = false;
    bool m_peerLeft = false;
    bool m_bytesWrittenPosted = false; // bytesWritten is on its way
};
