#pragma once
// A device that answers every key frame at once: it reads the frames the program writes to a
// pseudo-terminal (PtyDevice) as they come, on the thread's event loop, and answers each with the
// line "ACK <code in two hex digits>" and CR LF. It can hang up after a number of frames, as a
// device that goes away in the middle of a batch.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <optional>

class PtyDevice;
class QSocketNotifier;

class DeviceResponder : public QObject {
public:
    struct Frame {
        QByteArray bytes;  // the three bytes as they came
        qint64 receivedAt = 0;  // ms since the responder began
    };

    explicit DeviceResponder(PtyDevice &device);
    ~DeviceResponder() override;

    // After so many frames, everything the program wrote until then is taken and the device
    // hangs up.
    void hangUpAfter(int frames) { m_hangUpAfter = frames; }

    // Takes what has come by now, without waiting for the event loop.
    void readNow();
    const QList<Frame> &frames() const { return m_frames; }
    // Bytes that made no whole frame yet.
    const QByteArray &partial() const { return m_partial; }

    static QByteArray answerTo(quint8 code);

private:
    PtyDevice &m_device;
    QSocketNotifier *m_notifier = nullptr;
    QElapsedTimer m_clock;
    QList<Frame> m_frames;
    QByteArray m_partial;
    std::optional<int> m_hangUpAfter;
};
