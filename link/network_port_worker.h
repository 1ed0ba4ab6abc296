#pragma once
// The transport of a device behind a console server (ser2net, or an appliance in RFC 2217 mode):
// a TCP connection, owned on the event thread. With rfc2217:// it speaks telnet and sets the
// line to 115200 8N1 without flow control through COM-PORT-OPTION, waiting for the server to
// confirm each setting, but not for answers to the modem-line commands (DTR and RTS off), which
// a server may leave unanswered for a device without those lines. With tcp:// the bytes pass as
// they are, and the line is set on the server.
//
// Opening takes at most OpenTimeLimit from name lookup to the last confirmed setting; a peer that
// ends the connection or stops answering later is a lost device, as a serial line that hangs up.

#include "link/com_port_receiver.h"
#include "link/com_port_transport.h"
#include "link/network_device_address.h"
#include "link/network_socket_os.h"
#include "link/telnet_session.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class NetworkPortSender;
class QDeadlineTimer;
class QSocketNotifier;

class NetworkPortWorker : public ComPortTransport {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds OpenTimeLimit{3000};

    NetworkPortWorker(TComPort *owner, ComPortEvents events);
    ~NetworkPortWorker() override;

    // Throws EComPort: Open (a malformed name: EINVAL; no such host, refused, no route, no answer
    // in time), SetLineState (the server refuses RFC 2217 or a setting, or does not confirm them
    // in time). Then nothing is left open.
    std::unique_ptr<ComPortOutput> open(const QString &deviceName) override;
    void close() override;

    int pendingInput() const override;
    QByteArray read(int count) override;
    void discardInput() override;

private:
    void connectTo(const NetworkDeviceAddress &address, QDeadlineTimer deadline);
    void setLine(QDeadlineTimer deadline);
    void serviceInput();
    qint64 fetch(char *into, qsizetype space);
    // Receives what the server sent: the device's bytes into m_decoded, the news into
    // m_telnetEvents; telnet's answers go out at once. Throws EComPort (Write).
    NetworkSocketOs::Received receiveDecoded();
    void resumeReading();
    void giveUpDevice(int osError);

    const ComPortEvents m_events;
    ComPortReceiver m_receiver;
    int m_socket = -1;
    std::optional<TelnetSession> m_telnet;  // rfc2217:// only
    std::shared_ptr<NetworkPortSender> m_sender;
    QSocketNotifier *m_readNotifier = nullptr;
    // The device's bytes taken from the connection that have not reached the input queue yet
    // (telnet's bytes come between them, so they are decoded before their room is known).
    QByteArray m_decoded;
    QList<TelnetSession::Event> m_telnetEvents;  // while the line is being set
    bool m_deviceFailed = false;  // the connection ended; it stays closed until the port closes
};
