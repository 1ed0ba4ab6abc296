#include "link/port_session.h"

#include "link/com_port_error.h"

#include <cerrno>

PortSession::PortSession(qsizetype lineBacklog, QObject *parent)
    : QObject(parent)
    , m_replyLines(lineBacklog,
                   [this](const QList<TimedLine> &lines, qint64 dropped) { Q_EMIT LinesRead(lines, dropped); })
{
    m_port.OnRxFlag = [this](TComPort *sender) { m_replyLines.read(*sender); };
    m_port.OnDeviceLost = [this](TComPort *) {
        m_keyFrames.forgetOwed();
        Q_EMIT Lost(m_replyLines.deliverNow());
    };
}

PortSession::~PortSession()
{
    m_port.ComClose();
}

void PortSession::Open()
{
    if (m_port.ComIsOpen())
        return;
    // What began on the port before it last closed does not belong to what comes now.
    m_replyLines.reset(m_port);
    m_port.ComOpen();
    Q_EMIT Opened(m_replyLines.deliverNow());
}

std::exception_ptr PortSession::Close()
{
    KeyFrameSender::Outcome owed;
    std::exception_ptr failure;
    const LineHandOver::Mark beforeWrite = m_replyLines.mark();
    if (m_port.ComIsOpen()) {
        try {
            owed = m_keyFrames.finishOwed(m_port);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    m_port.ComClose();
    raiseSent(owed.completed, beforeWrite);
    Q_EMIT Closed(m_replyLines.deliverNow());
    if (owed.timedOut && !failure)
        failure = std::make_exception_ptr(EComPort(ComPortStep::Write, ETIMEDOUT, m_port.DeviceName()));
    return failure;
}

void PortSession::Send(quint8 keyCode)
{
    const LineHandOver::Mark beforeWrite = m_replyLines.mark();
    const KeyFrameSender::Outcome outcome = m_keyFrames.send(m_port, keyCode);
    raiseSent(outcome.completed, beforeWrite);
    if (outcome.timedOut)
        throw EComPort(ComPortStep::Write, ETIMEDOUT, m_port.DeviceName());
}

qint64 PortSession::Now()
{
    return m_replyLines.deliverNow();
}

// Raised are the frames that went out whole, a late one first; never one that did not.
void PortSession::raiseSent(const QList<quint8> &keyCodes, const LineHandOver::Mark &beforeWrite)
{
    // A device that answers at once is read while the write returns: its answer must not come
    // before the frame it answers, in the console as in the stream.
    m_replyLines.deliverUpTo(beforeWrite);
    for (const quint8 sent : keyCodes)
        Q_EMIT Sent(beforeWrite.time, sent);
}

#include "moc_port_session.cpp"
