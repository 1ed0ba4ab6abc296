#pragma once
// Sends key frames so that the device only ever receives whole ones. When the device stops
// reading, the driver fills up and a frame may be taken only in part before the write time-out
// runs out. Such a frame is owed to its device: its rest goes out first, ahead of the next frame,
// so that no other byte can come between its bytes, and before the port closes (finishOwed), so
// that nothing sent after the close lands between them either. Runs on the thread that writes to
// the port.
//
// The driver cannot tell beforehand whether a frame will fit (a pseudo-terminal reports no queue
// at all), so a frame is never held back; what is owed is finished instead.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class TComPort;

class KeyFrameSender {
public:
    struct Outcome {
        // The keys whose frames this call completed, in order: an owed frame first.
        QList<quint8> completed;
        // The new frame was not handed over whole before the time-out (the part taken, if any, is
        // owed now).
        bool timedOut = false;
    };

    // Writes the frame of keyCode through the open port, after the rest of a frame owed to the
    // port's device. A rest owed to another device (the one the port used before) waits for it;
    // one frame at most is owed, so a frame this device is left owed replaces it. Throws EComPort
    // when the port fails.
    Outcome send(TComPort &port, quint8 keyCode);

    // Before the open port closes: writes the rest of a frame owed to its device, waiting for
    // room no longer than the write time-out. completed names the owed key when its rest went
    // out; timedOut says it did not, and then it stays owed, to go out first when the port opens
    // on that device again. Throws EComPort when the port fails.
    Outcome finishOwed(TComPort &port);

    // The device went away: what is owed will not be sent.
    void forgetOwed();

private:
    struct OwedFrame {
        QString device;
        quint8 keyCode = 0;
        QByteArray rest;
    };
    // Writes the owed rest, if any, with frame after it, as one transfer.
    Outcome write(TComPort &port, const QByteArray &frame, quint8 keyCode);

    std::optional<OwedFrame> m_owed;
};
