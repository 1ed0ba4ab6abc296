/*
 * Sends key frames through one write helper that keeps at most one partly written frame owed,
 * tagged with its device name. send and finishOwed differ only in whether a new frame follows the
 * owed rest; forgetOwed drops the debt without writing.
 */
#include "link/key_frame_sender.h"

#include "link/com_port.h"
#include "link/key_frame.h"

KeyFrameSender::Outcome KeyFrameSender::send(TComPort &port, quint8 keyCode)
{
    return write(port, KeyFrame::frame(keyCode), keyCode);
}

KeyFrameSender::Outcome KeyFrameSender::finishOwed(TComPort &port)
{
    return write(port, {}, 0);
}

KeyFrameSender::Outcome KeyFrameSender::write(TComPort &port, const QByteArray &frame, quint8 keyCode)
{
    // A rest owed to another device waits for that device.
    const bool owedHere = m_owed && m_owed->device == port.DeviceName();
    const QByteArray owedRest = owedHere ? m_owed->rest : QByteArray();
    // Nothing owed to this device and no new frame, as in finishOwed with nothing owed: no write
    // happens and the outcome is empty.
    if (owedRest.isEmpty() && frame.isEmpty())
        return {};
    // One transfer: the owed rest and the new frame wait for the same room in the driver.
    const qint64 taken = port.ComWrite(owedRest + frame);

    Outcome outcome;
    if (owedHere) {
        // The transfer is written in order, so when the rest is not taken whole, none of the new
        // frame went. Example: a 2-byte rest plus a 3-byte frame with 1 byte taken leaves a 1-byte
        // rest owed, and the new frame unsent.
        if (taken < owedRest.size()) {
            m_owed->rest = owedRest.sliced(taken);
            outcome.timedOut = true;
            return outcome;
        }
        outcome.completed.append(m_owed->keyCode);
        m_owed.reset();
    }
    if (frame.isEmpty())
        return outcome;
    // Example: a 2-byte rest plus a 3-byte frame with 4 bytes taken gives takenOfFrame 2, so the
    // frame's last byte becomes owed.
    const qint64 takenOfFrame = taken - owedRest.size();
    if (takenOfFrame == frame.size()) {
        outcome.completed.append(keyCode);
    } else {
        outcome.timedOut = true;
        // No byte of the frame taken means nothing is owed, only the time-out is reported.
        if (takenOfFrame > 0)
            m_owed = OwedFrame{port.DeviceName(), keyCode, frame.sliced(takenOfFrame)};
    }
    return outcome;
}

void KeyFrameSender::forgetOwed()
{
    m_owed.reset();
}
