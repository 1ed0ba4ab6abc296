#include "link/network_port_worker.h"

#include "link/com_port_error.h"
#include "link/link_logging.h"
#include "link/network_port_sender.h"
#include "link/network_socket_os.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

using Command = TelnetSession::ComPortCommand;

// How long the event thread waits to hand telnet's answers to a server that stopped reading.
constexpr std::chrono::milliseconds answerTimeout{1000};
// How long a close waits for the server to end its side (ser2net: a few milliseconds).
constexpr std::chrono::milliseconds finishTimeout{500};

struct LineSetting {
    Command command;
    QByteArray value;
};

// The line as a local port sets it: 115200 bit/s (four bytes, most significant first), 8 data
// bits, no parity (1), one stop bit (1), no flow control (1). The server answers each with the
// value in force.
QList<LineSetting> lineSettings()
{
    return {
        {Command::SetBaudRate, QByteArray("\x00\x01\xc2\x00", 4)},
        {Command::SetDataSize, QByteArray(1, char(8))},
        {Command::SetParity, QByteArray(1, char(1))},
        {Command::SetStopSize, QByteArray(1, char(1))},
        {Command::SetControl, QByteArray(1, char(1))},
    };
}

// DTR off (9) and RTS off (12), as a local port switches them; not waited for.
QByteArray modemLinesOff()
{
    return TelnetSession::comPortCommand(Command::SetControl, QByteArray(1, char(9)))
        + TelnetSession::comPortCommand(Command::SetControl, QByteArray(1, char(12)));
}

std::chrono::milliseconds remaining(QDeadlineTimer deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
}

} // namespace

NetworkPortWorker::NetworkPortWorker(TComPort *owner, ComPortEvents events)
    : m_events(std::move(events))
    , m_receiver(owner, m_events.onRxFlag)
{
}

NetworkPortWorker::~NetworkPortWorker()
{
    close();
}

std::unique_ptr<ComPortOutput> NetworkPortWorker::open(const QString &deviceName)
{
    const std::optional<NetworkDeviceAddress> address = NetworkDeviceAddress::parse(deviceName);
    if (!address)
        throw EComPort(ComPortStep::Open, EINVAL);
    const QDeadlineTimer deadline(OpenTimeLimit);
    try {
        connectTo(*address, deadline);
        if (m_telnet)
            setLine(deadline);
    } catch (...) {
        close();
        throw;
    }
    m_readNotifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &NetworkPortWorker::serviceInput);
    // What the device sent while the line was being set has not been announced yet.
    if (!m_decoded.isEmpty())
        QMetaObject::invokeMethod(this, &NetworkPortWorker::serviceInput, Qt::QueuedConnection);
    return std::make_unique<NetworkPortWriter>(m_sender);
}

void NetworkPortWorker::connectTo(const NetworkDeviceAddress &address, QDeadlineTimer deadline)
{
    m_socket = NetworkSocketOs::connectTo(address.host, address.port, deadline);
    NetworkSocketOs::watchConnection(m_socket);
    const bool telnet = address.protocol == NetworkDeviceAddress::Protocol::Rfc2217;
    m_sender = std::make_shared<NetworkPortSender>(m_socket, telnet);
    if (telnet)
        m_telnet.emplace();
}

// Offers COM-PORT-OPTION, sends the line settings once the server takes it, and waits until the
// server has confirmed each with the value asked for.
void NetworkPortWorker::setLine(QDeadlineTimer deadline)
{
    m_sender->sendCommands(m_telnet->start(), remaining(deadline));
    QList<LineSetting> unconfirmed;
    bool requested = false;
    while (!requested || !unconfirmed.isEmpty()) {
        if (!NetworkSocketOs::waitReadable(m_socket, deadline))
            throw EComPort(ComPortStep::SetLineState, ETIMEDOUT);
        // The server may end the connection instead, ser2net for one when its device is in use.
        if (const int lossError = receiveDecoded().lossError)
            throw EComPort(ComPortStep::Open, lossError);
        for (const TelnetSession::Event &event : std::exchange(m_telnetEvents, {})) {
            switch (event.kind) {
            case TelnetSession::Event::ComPortAccepted:
                if (!requested) {
                    unconfirmed = lineSettings();
                    QByteArray commands;
                    for (const LineSetting &setting : std::as_const(unconfirmed))
                        commands += TelnetSession::comPortCommand(setting.command, setting.value);
                    m_sender->sendCommands(commands, remaining(deadline));
                    requested = true;
                }
                break;
            case TelnetSession::Event::ComPortRefused:
                throw EComPort(ComPortStep::SetLineState, EPROTONOSUPPORT);
            case TelnetSession::Event::ComPortReply: {
                const auto setting = std::ranges::find(unconfirmed, event.command, &LineSetting::command);
                if (setting == unconfirmed.end())
                    break;  // a notification, or an answer to nothing this port asked
                if (setting->value != event.value)
                    throw EComPort(ComPortStep::SetLineState, EINVAL);
                unconfirmed.erase(setting);
                break;
            }
            }
        }
    }
    m_sender->sendCommands(modemLinesOff(), remaining(deadline));
}

void NetworkPortWorker::close()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    m_sender.reset();
    if (m_socket != -1) {
        if (!m_deviceFailed)
            NetworkSocketOs::finishConnection(m_socket, QDeadlineTimer(finishTimeout));
        NetworkSocketOs::closeSocket(std::exchange(m_socket, -1));
    }
    m_telnet.reset();
    m_decoded.clear();
    m_telnetEvents.clear();
    m_receiver.clear();
}

int NetworkPortWorker::pendingInput() const
{
    return m_receiver.pendingInput();
}

QByteArray NetworkPortWorker::read(int count)
{
    QByteArray bytes = m_receiver.read(count);
    resumeReading();
    return bytes;
}

void NetworkPortWorker::discardInput()
{
    m_receiver.clear();
    m_decoded.clear();
    // What the connection holds for the reader goes too, as much as a full queue would hold (a
    // device that never stops sending must not keep the handler here); telnet's part of it is
    // still acted on.
    if (!m_deviceFailed) {
        char scratch[4096];
        qint64 dropped = 0;
        while (dropped < TComPort::InputQueueCapacity) {
            const qint64 count = fetch(scratch, sizeof scratch);
            if (count <= 0)
                break;
            dropped += count;
        }
        m_decoded.clear();
    }
    resumeReading();
}

void NetworkPortWorker::serviceInput()
{
    if (m_deviceFailed)
        return;
    m_receiver.service([this](char *into, qsizetype space) { return fetch(into, space); });
    // The connection keeps what the queue has no room for (and TCP holds the server back) until
    // the handler takes some.
    if (!m_deviceFailed && m_receiver.isFull())
        m_readNotifier->setEnabled(false);
}

qint64 NetworkPortWorker::fetch(char *into, qsizetype space)
{
    if (m_deviceFailed)
        return 0;
    if (!m_telnet) {
        const NetworkSocketOs::Received received = NetworkSocketOs::receive(m_socket, into, space);
        if (received.lossError)
            giveUpDevice(received.lossError);
        return received.count;
    }
    while (m_decoded.isEmpty()) {
        NetworkSocketOs::Received received;
        try {
            received = receiveDecoded();
        } catch (const EComPort &failure) {  // an answer that could not be sent
            received.lossError = failure.osError();
        }
        m_telnetEvents.clear();  // once the line is set, the server's news asks nothing of the port
        if (received.lossError) {
            giveUpDevice(received.lossError);
            return 0;
        }
        if (received.count == 0)
            return 0;
    }
    const qsizetype count = std::min(space, m_decoded.size());
    std::memcpy(into, m_decoded.constData(), size_t(count));
    m_decoded.remove(0, count);
    return count;
}

NetworkSocketOs::Received NetworkPortWorker::receiveDecoded()
{
    char bytes[4096];
    const NetworkSocketOs::Received received = NetworkSocketOs::receive(m_socket, bytes, sizeof bytes);
    if (received.count == 0)
        return received;
    TelnetSession::Output output = m_telnet->take(QByteArrayView(bytes, received.count));
    m_decoded += output.data;
    m_telnetEvents += output.events;
    if (!output.answers.isEmpty())
        m_sender->sendCommands(output.answers, answerTimeout);
    return received;
}

void NetworkPortWorker::resumeReading()
{
    if (!m_readNotifier || m_deviceFailed || m_readNotifier->isEnabled() || m_receiver.isFull())
        return;
    m_readNotifier->setEnabled(true);
    if (!m_decoded.isEmpty())
        QMetaObject::invokeMethod(this, &NetworkPortWorker::serviceInput, Qt::QueuedConnection);
}

// The connection stays open, unread, until the port's owner closes the port; until then writes
// fail on their own.
void NetworkPortWorker::giveUpDevice(int osError)
{
    m_deviceFailed = true;
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    qCInfo(lcLink, "Network device connection failed (%s); the port closes", std::strerror(osError));
    if (m_events.onDeviceFailed)
        m_events.onDeviceFailed(osError);
}

#include "moc_network_port_worker.cpp"
