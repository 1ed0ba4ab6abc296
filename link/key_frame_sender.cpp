#include "link/key_frame_sender.h"

#include "link/com_port.h"
#include "link/key_frame.h"

KeyFrameSender::Outcome KeyFrameSender::send(TComPort &port, quint8 keyCode)
{
    const QByteArray frame = KeyFrame::frame(keyCode);
    const QByteArray owedRest = m_owed ? m_owed->rest : QByteArray();
    // One transfer: the owed rest and the new frame wait for the same room in the driver.
    const qint64 taken = port.ComWrite(owedRest + frame);

    Outcome outcome;
    if (m_owed) {
        if (taken < owedRest.size()) {
            m_owed->rest = owedRest.sliced(taken);
            outcome.timedOut = true;
            return outcome;
        }
        outcome.completed.append(m_owed->keyCode);
        m_owed.reset();
    }
    const qint64 takenOfFrame = taken - owedRest.size();
    if (takenOfFrame == frame.size()) {
        outcome.completed.append(keyCode);
    } else {
        outcome.timedOut = true;
        if (takenOfFrame > 0)
            m_owed = OwedFrame{keyCode, frame.sliced(takenOfFrame)};
    }
    return outcome;
}

void KeyFrameSender::forgetOwed()
{
    m_owed.reset();
}
