#pragma once
// Sends key frames so that the device only ever receives whole ones. When the device stops
// reading, the driver fills up and a frame may be taken only in part before the write time-out
// runs out. Such a frame is owed: its rest goes out first, ahead of the next frame, so that no
// other byte can come between its bytes. Runs on the thread that writes to the port.

#include <QByteArray>
#include <QList>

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

    // Writes the frame of keyCode through the open port, after the rest of an owed frame.
    // Throws EComPort when the port fails.
    Outcome send(TComPort &port, quint8 keyCode);

    // The port was closed: what is owed will not be sent.
    void forgetOwed();

private:
    struct OwedFrame {
        quint8 keyCode = 0;
        QByteArray rest;
    };
    std::optional<OwedFrame> m_owed;
};
