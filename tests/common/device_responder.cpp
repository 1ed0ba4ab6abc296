/*
 * Acts as a device on a pseudo-terminal master. The notifier calls readNow from the event loop,
 * and tests may also call it directly. readNow appends the bytes to m_partial, cuts them into
 * 3-byte frames stamped with m_clock, and answers each one using its third byte.
 */
#include "device_responder.h"

#include "pty_device.h"

#include <QSocketNotifier>

DeviceResponder::DeviceResponder(PtyDevice &device)
    : m_device(device)
    , m_notifier(new QSocketNotifier(device.masterFd(), QSocketNotifier::Read, this))
{
    m_clock.start();
    connect(m_notifier, &QSocketNotifier::activated, this, &DeviceResponder::readNow);
}

DeviceResponder::~DeviceResponder() = default;

QByteArray DeviceResponder::answerTo(quint8 code)
{
    // Example: code 0x0a gives "a", then "0a", then "0A", so the answer is "ACK 0A\r\n".
    return "ACK " + QByteArray::number(code, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

void DeviceResponder::readNow()
{
    // After a hang-up the notifier is off, so a direct call takes nothing more.
    if (!m_notifier->isEnabled())
        return;
    m_partial += m_device.receiveAvailable();
    while (m_partial.size() >= 3) {
        const QByteArray frame = m_partial.first(3);
        m_partial.remove(0, 3);
        m_frames.append({frame, m_clock.elapsed()});
        if (m_hangUpAfter && m_frames.size() >= *m_hangUpAfter) {
            // What the program wrote before the hang-up counts; nothing after it can arrive.
            m_partial += m_device.receiveAvailable();
            while (m_partial.size() >= 3) {
                m_frames.append({m_partial.first(3), m_clock.elapsed()});
                m_partial.remove(0, 3);
            }
            m_notifier->setEnabled(false);
            m_device.hangUp();
            return;
        }
        if (!m_device.send(answerTo(quint8(frame.at(2)))))
            qWarning("the responder could not answer");
    }
}
