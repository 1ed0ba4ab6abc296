#pragma once
// The serial port's session: the port, the reader of its reply lines and the sender of its key
// frames, as one component. It keeps the order a console needs: a key's echo comes after the
// lines read before its frame was written and before the device's answer, and every event carries
// a time in order with the lines' times (LineHandOver). It knows no window; what happens to the
// port it raises as events, on the thread that owns it (the GUI thread), for the window's handlers
// to act on.
//
// Threads. Everything here is called on the owning thread. The reply lines are read on the port's
// event thread and raised in batches on the owning thread (LinesRead).

#include "link/com_port.h"
#include "link/key_frame_sender.h"
#include "link/line_hand_over.h"
#include "link/reply_line_reader.h"

#include <QObject>

#include <exception>

class PortSession : public QObject {
    Q_OBJECT
public:
    // At most lineBacklog reply lines wait to be raised; beyond that the oldest give way.
    explicit PortSession(qsizetype lineBacklog, QObject *parent = nullptr);
    ~PortSession() override;  // the port closes first: its event thread reads into the reader

    TComPort &Port() { return m_port; }
    const TComPort &Port() const { return m_port; }

    // Opens the port (TComPort::ComOpen); a line begun before it last closed is forgotten.
    // Raises Opened. Does nothing when it is open. Throws EComPort.
    void Open();
    // Closes the open port. A frame the device has taken only in part is finished first, within
    // the write time-out, so that nothing sent after the close can come between its bytes; Sent
    // tells when it went out. Raises Closed. Returns the failure to report once the caller has
    // done the rest of its work: the frame could not be finished (the port is closed all the
    // same); null when nothing failed.
    [[nodiscard]] std::exception_ptr Close();
    // Writes the key's frame through the open port, after the rest of a frame owed to it
    // (KeyFrameSender). Raises Sent for each frame that went out whole. Throws EComPort when the
    // port fails or the new frame was not taken whole within the write time-out (ETIMEDOUT).
    void Send(quint8 keyCode);

    // The time of something that happens now, in order with the lines: the lines read so far are
    // raised first (LineHandOver::deliverNow).
    qint64 Now();

Q_SIGNALS:
    // time: milliseconds since the epoch (UTC), in order with the lines' times.
    void Opened(qint64 time);
    void Closed(qint64 time);
    // The device failed and the port closed itself; Port().LossError() tells why. What was owed
    // to the device went with it.
    void Lost(qint64 time);
    // The key's frame went out whole; time is taken before its write, so that the lines read
    // after it, which may answer it, come later.
    void Sent(qint64 time, quint8 keyCode);
    // Reply lines read, in the order they arrived; dropped counts lines that gave way before them.
    void LinesRead(const QList<TimedLine> &lines, qint64 dropped);

private:
    // Raises Sent for the frames that went out whole since beforeWrite, a mark made before their
    // write, after the lines read before it.
    void raiseSent(const QList<quint8> &keyCodes, const LineHandOver::Mark &beforeWrite);

    TComPort m_port;
    ReplyLineReader m_replyLines;
    KeyFrameSender m_keyFrames;
};
