/*
 * Runs ser2net as a child process on a port the system had free, and makes ports that never
 * answer. boundSocket binds to port 0 and reads back the port the system chose; freeLoopbackPort
 * closes that socket at once, so ser2net can take the port. Ser2netServer writes a YAML
 * configuration into its temporary folder, starts ser2net in the foreground with all output
 * collected in m_log, and counts it as started only when the kernel's TCP tables show a listener
 * on the port. UnansweringPort fills a listener's queue with connections of its own, so later
 * requests get no reply.
 */
#include "ser2net_server.h"

#include "program_waits.h"
#include "test_requirement.h"

#include <QFile>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A socket bound to address and a port the system picks; -1 when it cannot be had.
int boundSocket(const QString &address, quint16 *port)
{
    // A colon marks an IPv6 address such as ::1; anything else is taken as IPv4.
    const bool ipv6 = address.contains(u':');
    const int socket = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket == -1)
        return -1;
    // Zeroed, so the port is 0 and bind lets the system choose one.
    sockaddr_storage storage = {};
    socklen_t size = 0;
    const QByteArray text = address.toLatin1();
    if (ipv6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, text.constData(), &in6->sin6_addr);
        size = sizeof *in6;
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        ::inet_pton(AF_INET, text.constData(), &in4->sin_addr);
        size = sizeof *in4;
    }
    // getsockname reads the chosen port back into the same storage and updates size to match.
    if (::bind(socket, reinterpret_cast<sockaddr *>(&storage), size) == -1
        || ::getsockname(socket, reinterpret_cast<sockaddr *>(&storage), &size) == -1) {
        ::close(socket);
        return -1;
    }
    *port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port
                       : reinterpret_cast<sockaddr_in *>(&storage)->sin_port);
    return socket;
}

} // namespace

quint16 freeLoopbackPort(const QString &address)
{
    quint16 port = 0;
    const int socket = boundSocket(address, &port);
    // 0 tells the caller no port could be had; Ser2netServer::start then refuses to run.
    if (socket == -1)
        return 0;
    ::close(socket);
    // The socket is closed, so ser2net can bind the same port.
    return port;
}

Ser2netServer::Ser2netServer(const QString &devicePath, Protocol protocol, const QString &address)
    : m_devicePath(devicePath)
    , m_protocol(protocol)
    , m_address(address)
    , m_port(freeLoopbackPort(address))
{
    // Merged channels let one readyRead handler collect everything ser2net prints into m_log.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_process, &QProcess::readyRead, [this] {
        m_log += QString::fromLocal8Bit(m_process.readAll());
    });
}

Ser2netServer::~Ser2netServer()
{
    kill();
}

QString Ser2netServer::missing()
{
    return missingTool(u"ser2net"_s, u"ser2net"_s);
}

bool Ser2netServer::start()
{
    if (m_port == 0 || !m_folder.isValid())
        return false;
    // RFC 2217 runs over a telnet layer on TCP, while the raw protocol is plain tcp.
    const QString accepter = m_protocol == Protocol::Rfc2217 ? u"telnet(rfc2217),tcp"_s : u"tcp"_s;
    const QString config = m_folder.filePath(u"ser2net.yaml"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // With RawTcp on ::1 and port 40124 the accepter line reads "tcp,ipv6,::1,40124"; 9600n81 is
    // 9600 bit/s, no parity, 8 data bits, 1 stop bit.
    file.write(u"%YAML 1.1\n"
               u"---\n"
               u"connection: &box\n"
               u"    accepter: %1,%2,%3\n"
               u"    connector: serialdev,%4,9600n81,local\n"_s
                   .arg(accepter, m_address.contains(u':') ? u"ipv6,"_s + m_address : m_address)
                   .arg(m_port)
                   .arg(m_devicePath)
                   .toUtf8());
    // Closed before ser2net starts, so the whole file is on disk when it reads it.
    file.close();
    // -n: stays in the foreground, -d: tells its failures on its output, -u: no UUCP lock files.
    m_process.start(u"ser2net"_s, {u"-n"_s, u"-d"_s, u"-u"_s, u"-c"_s, config});
    if (!m_process.waitForStarted(ProgramWaits::Start))
        return false;
    // The wait also ends when ser2net exits early, so a bad configuration fails at once; the final
    // isListening alone decides the result.
    return QTest::qWaitFor([this] { return isListening() || m_process.state() != QProcess::Running; },
                           ProgramWaits::Start)
        && isListening();
}

void Ser2netServer::kill()
{
    // Returns at once when ser2net never started or has already ended, so the destructor can call
    // it after an earlier kill.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    // Waiting lets the process be collected and its sockets closed before a restart on the same
    // port.
    m_process.waitForFinished(ProgramWaits::End);
}

QString Ser2netServer::deviceName() const
{
    const QString scheme = m_protocol == Protocol::Rfc2217 ? u"rfc2217"_s : u"tcp"_s;
    const QString host = m_address.contains(u':') ? u'[' + m_address + u']' : m_address;
    return u"%1://%2:%3"_s.arg(scheme, host).arg(m_port);
}

QString Ser2netServer::log() const
{
    return m_log;
}

// The system's table of TCP sockets: a listener on the port (state 0A) whatever its address.
bool Ser2netServer::isListening() const
{
    // The tables give local ports as four upper-case hex digits after a colon; port 40123 becomes
    // ":9CBB".
    const QString portField = u":%1"_s.arg(m_port, 4, 16, QChar(u'0')).toUpper();
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // After simplified(), field 1 is the local address and port and field 3 is the state.
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Matching on the port suffix alone accepts any local address, in both the IPv4 and
            // the IPv6 table.
            if (fields.size() > 3 && fields[1].endsWith(portField.toLatin1()) && fields[3] == "0A")
                return true;
        }
    }
    return false;
}

UnansweringPort::UnansweringPort()
{
    quint16 port = 0;
    // The listener keeps its port bound for the object's whole life; port is read back from it.
    m_listener = boundSocket(u"127.0.0.1"_s, &port);
    // A queue of length 0 holds one connection; the second one is a spare in case the system
    // counts one more. Both are left unaccepted.
    if (m_listener == -1 || ::listen(m_listener, 0) == -1)
        return;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Each connection goes from this process to its own listener and is never accepted, which
    // fills the queue.
    for (int &queued : m_queued) {
        // The spare is non-blocking: its request may well go unanswered itself.
        const int blocking = &queued == &m_queued[0] ? 0 : SOCK_NONBLOCK;
        queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | blocking, 0);
        if (queued == -1)
            return;
        // Only a failure of the blocking first connect stops here; the spare's non-blocking
        // connect may fail with EINPROGRESS and is kept anyway.
        if (::connect(queued, reinterpret_cast<sockaddr *>(&address), sizeof address) == -1 && !blocking)
            return;
    }
    // Set last, so isValid is true only when the listener and both sockets exist and the first
    // connect succeeded.
    m_port = port;
}

UnansweringPort::~UnansweringPort()
{
    for (const int queued : m_queued) {
        // Skips slots never opened when construction stopped early.
        if (queued != -1)
            ::close(queued);
    }
    if (m_listener != -1)
        ::close(m_listener);
}
