#include "control/remote_control_server.h"

#include "control/copy_name.h"
#include "control/key_table.h"
#include "control/lircd_reply.h"
#include "control/remote_control_connection.h"
#include "control/remote_control_socket.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Kind = RemoteCommand::Kind;

QString listedKey(const HandsetKey &key)
{
    return KeyTable::listedCode(*key.code) + u' ' + key.name.toString();
}

qsizetype framesOf(const RemoteCommand &command)
{
    return command.keys.size() * command.count;
}

} // namespace

RemoteControlServer::RemoteControlServer(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    m_server->setMaxPendingConnections(MaxConnections);
    connect(m_server, &QLocalServer::newConnection, this, &RemoteControlServer::acceptConnections);
    m_jobTimer.setSingleShot(true);
    connect(&m_jobTimer, &QTimer::timeout, this, &RemoteControlServer::runJob);
}

RemoteControlServer::~RemoteControlServer()
{
    // The socket goes before the lock: once the lock is free, another copy may put its own
    // socket where this one was, and closing later would remove that one.
    m_server->close();
}

void RemoteControlServer::SetName(const std::optional<QString> &name)
{
    m_name = name;
}

QString RemoteControlServer::Remote() const
{
    return CopyName::remoteOf(m_name.value_or(QString()));
}

QString RemoteControlServer::Listen()
{
    if (m_server->isListening())
        return {};
    // A copy whose name is wrong serves nothing: at the socket of the copy without a name, keys
    // meant for this one would reach another device.
    if (m_name && !CopyName::isValid(*m_name))
        return u"no remote control: %1"_s.arg(CopyName::invalidity(*m_name));
    const QString name = m_name.value_or(QString());
    const QString folder = RemoteControlSocket::folder();
    const QString privateFolderFailure = LocalSocketOs::makePrivateFolder(folder);
    if (!privateFolderFailure.isEmpty())
        return u"no remote control: %1"_s.arg(privateFolderFailure);

    const QString path = RemoteControlSocket::path(name);
    if (!m_instanceLock.tryLock(RemoteControlSocket::lockPath(name))) {
        if (!m_instanceLock.failure().isEmpty())
            return u"no remote control: %1"_s.arg(m_instanceLock.failure());
        return u"another copy is running and takes the remote control at %1"_s.arg(path);
    }
    // Whoever held the lock before has ended; a socket it left behind leads nowhere.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path))
        return u"no remote control: cannot listen at %1: %2"_s.arg(path, m_server->errorString());
    return {};
}

bool RemoteControlServer::IsListening() const
{
    return m_server->isListening();
}

void RemoteControlServer::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        m_connections.removeAll(nullptr);
        if (m_connections.size() >= MaxConnections
            || !LocalSocketOs::isSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new RemoteControlConnection(socket, RemoteCommand::DefaultDelayMs, this);
        m_connections.append(connection);
        connect(connection, &RemoteControlConnection::requestReceived, this,
                [this, connection](const QByteArray &request) { handleRequest(connection, request); });
    }
}

void RemoteControlServer::handleRequest(RemoteControlConnection *connection, const QByteArray &request)
{
    // A CR before the LF (a client ending its lines the network way) is no part of the words.
    QByteArrayView words = request;
    if (words.endsWith('\r'))
        words.chop(1);
    const RemoteCommand command = parseRemoteCommand(QString::fromUtf8(words), Remote());
    switch (command.kind) {
    case Kind::SendOnce:
    case Kind::PortOpen:
    case Kind::PortClose:
    case Kind::PortSelect:
        m_jobs.push_back({connection, request, command, connection->delayMs()});
        scheduleJob();
        return;
    default:
        connection->answer(answerAtOnce(connection, request, command));
        return;
    }
}

QByteArray RemoteControlServer::answerAtOnce(RemoteControlConnection *connection,
                                             const QByteArray &request, const RemoteCommand &command)
{
    switch (command.kind) {
    case Kind::Blank:
        return {};
    case Kind::ListRemotes:
        return LircdReply::success(request, {Remote()});
    case Kind::ListKeys: {
        QStringList keys;
        for (const HandsetKey &key : KeyTable::keys()) {
            if (key.code)
                keys.append(listedKey(key));
        }
        return LircdReply::success(request, keys);
    }
    case Kind::ListKey:
        return LircdReply::success(request, {listedKey(*command.keys.front())});
    case Kind::Version:
        return LircdReply::success(request, {QStringLiteral("kalvento " KALVENTO_VERSION)});
    case Kind::SetDelay:
        connection->setDelayMs(command.number);
        return LircdReply::success(request);
    case Kind::Status: {
        if (!OnStatusRequest)
            return LircdReply::failure(request, u"Nothing tells the port's state"_s);
        const RemotePortStatus status = OnStatusRequest();
        return LircdReply::success(request, {u"port COM%1"_s.arg(status.port),
                                             status.open ? u"state open"_s : u"state closed"_s,
                                             u"device "_s + status.device, u"name "_s + Remote()});
    }
    case Kind::Follow:
        connection->follow();
        return LircdReply::success(request);
    case Kind::Invalid:
    case Kind::SendOnce:
    case Kind::PortOpen:
    case Kind::PortClose:
    case Kind::PortSelect:
        break;
    }
    return LircdReply::failure(request, command.failure);
}

void RemoteControlServer::scheduleJob()
{
    if (!m_runningJob && !m_jobs.empty() && !m_jobTimer.isActive())
        m_jobTimer.start(0);
}

void RemoteControlServer::runJob()
{
    // A job's handler may run an event loop of its own (the power key waits in one), in which
    // further requests arrive: they wait for this one.
    if (m_runningJob || m_jobs.empty())
        return;

    Job &job = m_jobs.front();  // stays valid while jobs are added behind it
    if (job.command.kind == Kind::SendOnce && m_sinceLastPress.isValid()) {
        const qint64 wait = job.delayMs - m_sinceLastPress.elapsed();
        if (wait > 0) {
            m_jobTimer.start(int(wait));
            return;
        }
    }

    m_runningJob = true;
    const QString failure = runJobStep(job);
    m_runningJob = false;

    const bool finished = !failure.isEmpty() || job.command.kind != Kind::SendOnce
                          || job.pressed == framesOf(job.command);
    if (finished) {
        if (job.requester) {
            job.requester->answer(failure.isEmpty() ? LircdReply::success(job.request)
                                                    : LircdReply::failure(job.request, failure));
        }
        m_jobs.pop_front();
    }
    scheduleJob();
}

QString RemoteControlServer::runJobStep(Job &job)
{
    const RemoteCommand &command = job.command;
    if (command.kind == Kind::SendOnce) {
        const HandsetKey &key = *command.keys[job.pressed / command.count];
        ++job.pressed;
        const QString failure = OnKeyPress ? OnKeyPress(key) : u"Nothing takes the keys"_s;
        m_sinceLastPress.start();
        return failure;
    }
    if (!OnPortRequest)
        return u"Nothing works the port"_s;
    if (command.kind == Kind::PortOpen)
        return OnPortRequest(RemotePortAction::Open, 0);
    if (command.kind == Kind::PortClose)
        return OnPortRequest(RemotePortAction::Close, 0);
    return OnPortRequest(RemotePortAction::Select, command.number);
}

bool RemoteControlServer::HasFollowers() const
{
    return std::any_of(m_connections.cbegin(), m_connections.cend(), [](const auto &connection) {
        return connection && connection->isFollowing();
    });
}

void RemoteControlServer::PublishLine(qint64 msecsSinceEpoch, const QString &text)
{
    m_connections.removeAll(nullptr);
    QByteArray line;
    for (RemoteControlConnection *connection : std::as_const(m_connections)) {
        if (!connection->isFollowing())
            continue;
        if (line.isEmpty())
            line = "LINE " + QByteArray::number(msecsSinceEpoch) + ' ' + LircdReply::oneLine(text) + '\n';
        connection->sendStreamLine(line);
    }
}

void RemoteControlServer::PublishMissed(qint64 lines)
{
    m_connections.removeAll(nullptr);
    for (RemoteControlConnection *connection : std::as_const(m_connections)) {
        if (connection->isFollowing())
            connection->countMissed(lines);
    }
}

#include "moc_remote_control_server.cpp"
