#pragma once
// Debian's ser2net serving a pseudo-terminal (PtyDevice) on the loopback interface, as a console
// server in a rack serves a box's serial line: through telnet with RFC 2217, or as a raw TCP port.
// Its configuration is written to a folder of its own; its port is one the system had free. It
// can be killed and started again on the same port, as a console server that goes away and
// comes back.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class Ser2netServer {
public:
    enum class Protocol { Rfc2217, RawTcp };

    // address: where it listens, 127.0.0.1 or ::1. The device starts out at 9600 bit/s, so that
    // a port that sets its line can be seen to have done so.
    Ser2netServer(const QString &devicePath, Protocol protocol, const QString &address = QStringLiteral("127.0.0.1"));
    ~Ser2netServer();
    Ser2netServer(const Ser2netServer &) = delete;
    Ser2netServer &operator=(const Ser2netServer &) = delete;

    // Why ser2net cannot run here; empty when it can.
    static QString missing();

    // Starts ser2net and waits until it listens; false when it does not (see log()).
    [[nodiscard]] bool start();
    // Ends it at once (SIGKILL), as a console server that crashes or loses power, and waits for
    // it to be gone: its connections are closed by the system.
    void kill();

    quint16 port() const { return m_port; }
    // The device name that reaches it, e.g. rfc2217://127.0.0.1:40123 or tcp://[::1]:40124.
    QString deviceName() const;
    // What ser2net wrote, for a failure's message.
    QString log() const;

private:
    bool isListening() const;

    QString m_devicePath;
    Protocol m_protocol;
    QString m_address;
    quint16 m_port = 0;
    QTemporaryDir m_folder;
    QProcess m_process;
    QString m_log;
};

// A TCP port on the loopback interface that takes no connection and never answers one: a listener
// whose queue of connections waiting to be accepted is full and is never accepted from. The
// system drops further connection requests unanswered, as a host that is down or behind a
// firewall that drops them: a connect waits until its own time runs out.
class UnansweringPort {
public:
    UnansweringPort();
    ~UnansweringPort();
    UnansweringPort(const UnansweringPort &) = delete;
    UnansweringPort &operator=(const UnansweringPort &) = delete;

    bool isValid() const { return m_port != 0; }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_queued[2] = {-1, -1};
    quint16 m_port = 0;
};

// A TCP port on 127.0.0.1 nobody listens on at the moment.
quint16 freeLoopbackPort(const QString &address = QStringLiteral("127.0.0.1"));
