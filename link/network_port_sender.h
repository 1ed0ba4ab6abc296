#pragma once
// The one way bytes go to a console server: the thread that opened the port sends the device's
// data (a key frame) through it, the event thread telnet's answers. A lock keeps each send whole,
// so that no answer lands inside a doubled 0xFF; a unit that a time-out cut short is finished
// before anything else goes, so that the server never reads half an escape or half a command.

#include "link/com_port_output.h"

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <memory>
#include <mutex>

class NetworkPortSender {
public:
    // Sends through a descriptor of its own onto the connected socket. telnet: the data's 0xFF
    // bytes are doubled. Throws EComPort (Open).
    NetworkPortSender(int socket, bool telnet);
    ~NetworkPortSender();
    NetworkPortSender(const NetworkPortSender &) = delete;
    NetworkPortSender &operator=(const NetworkPortSender &) = delete;

    // Returns how many of the data bytes went out whole. Throws EComPort (Write).
    qint64 sendData(QByteArrayView data, std::chrono::milliseconds timeout);
    // Telnet commands, already framed. Throws EComPort (Write).
    void sendCommands(QByteArrayView commands, std::chrono::milliseconds timeout);

private:
    // Sends what an earlier send left owed, then bytes; returns how many of bytes went. The
    // caller holds the lock.
    qint64 sendAfterOwed(QByteArrayView bytes, std::chrono::milliseconds timeout);

    std::mutex m_mutex;
    const int m_descriptor;
    const bool m_telnet;
    QByteArray m_owed;  // the rest of a unit a time-out cut short
};

// The output of a port on the network: the device's data through the shared sender.
class NetworkPortWriter : public ComPortOutput {
public:
    explicit NetworkPortWriter(std::shared_ptr<NetworkPortSender> sender);
    qint64 write(const QByteArray &bytes, std::chrono::milliseconds timeout) override;

private:
    const std::shared_ptr<NetworkPortSender> m_sender;
};
