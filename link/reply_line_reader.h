#pragma once
// Reads the device's reply lines for a serial port and hands their echo lines ("<=" and the
// line's text) to the thread that made the reader.
//
// Threads. read() runs on the port's event thread, from its OnRxFlag handler: it takes everything
// queued, cuts it into lines and posts their echoes without ever waiting for the receiving
// thread. reset() runs on the receiving (GUI) thread while the port is closed; since the event
// thread exists only while the port is open (ComOpen starts it after the reset, ComClose waits for
// it), the two never overlap. The receiver runs on the receiving thread with batches of echo
// lines, in the order the lines arrived, each with the time it was read.

#include "link/line_hand_over.h"
#include "link/reply_line_splitter.h"

#include <QByteArrayView>
#include <QString>

class TComPort;

class ReplyLineReader {
public:
    using Receiver = LineHandOver::Receiver;

    // At most backlog echo lines wait for the receiver; beyond that the oldest give way.
    ReplyLineReader(qsizetype backlog, Receiver receiver);

    // Event thread: reads what the port has queued and posts an echo for each completed line. A
    // line not yet ended waits for the rest.
    void read(TComPort &port);

    // Receiving thread, port closed: forgets a line begun before the port last closed, which does
    // not belong to what the next open brings.
    void reset(const TComPort &port);

    // Receiving thread: hands the lines read so far to the receiver at once, and returns the time
    // of something that happens now, in order with the lines' times (LineHandOver::deliverNow).
    qint64 deliverNow();
    // Receiving thread: a point among the lines read, before a frame is written, and the lines
    // read before that point handed to the receiver, so that the frame's echo comes after them
    // and before the device's answer (LineHandOver::mark, LineHandOver::deliverUpTo).
    LineHandOver::Mark mark() { return m_handOver.mark(); }
    void deliverUpTo(const LineHandOver::Mark &mark) { m_handOver.deliverUpTo(mark); }

    // "<=" and the line as text: its characters when it is valid UTF-8, otherwise one character
    // per byte (Latin-1).
    static QString echoLine(QByteArrayView line);

private:
    ReplyLineSplitter m_splitter;  // event thread, or the receiving thread while no event thread runs
    qsizetype m_linesLastRead = 0;  // event thread
    LineHandOver m_handOver;
};
