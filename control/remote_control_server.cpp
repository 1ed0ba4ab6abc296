#include "control/remote_control_server.h"

#include "control/copy_name.h"
#include "control/key_table.h"
#include "control/lircd_reply.h"
#include "control/remote_control_connection.h"
#include "control/remote_control_socket.h"
#include "kalvento_version.h"

#include "control/local_socket_connection.h"
#include "control/local_socket_listener.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Kind = RemoteCommand::Kind;

QString listedKey(const HandsetKey &key)
{
    return KeyTable::listedCode(*key.code) + u' ' + key.name.toString();
}

// A line and its CR LF end: what a connection reads of a request at most.
constexpr qsizetype InputBound = RemoteControlConnection::MaxLineLength + 2;

// What STATUS answers, and FOLLOW first.
QStringList statusLines(const RemotePortStatus &status, const QString &remote)
{
    return {u"port COM%1"_s.arg(status.port), status.open ? u"state open"_s : u"state closed"_s,
            u"device "_s + status.device, u"name "_s + remote};
}

} // namespace

RemoteControlServer::RemoteControlServer(QObject *parent, std::chrono::milliseconds maxLineWait)
    : QObject(parent)
    , m_listener(new LocalSocketListener(this))
    , m_maxLineWait(maxLineWait)
{
    connect(m_listener, &LocalSocketListener::connectionAccepted, this,
            &RemoteControlServer::acceptConnection);
    m_jobTimer.setSingleShot(true);
    connect(&m_jobTimer, &QTimer::timeout, this, &RemoteControlServer::runJob);
    m_holdTimer.setInterval(RemoteCommand::HoldRepeatMs);
    m_holdTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_holdTimer, &QTimer::timeout, this, &RemoteControlServer::repeatHeldKey);
}

RemoteControlServer::~RemoteControlServer()
{
    // The socket goes before the lock: once the lock is free, another copy may put its own
    // socket where this one was, and closing later would remove that one.
    m_listener->close();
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
    if (m_listener->isListening())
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
    // The lock is one for the name in any letter case; its holder leaves its name in it.
    if (!m_instanceLock.tryLock(RemoteControlSocket::lockPath(name), name.toUtf8())) {
        if (!m_instanceLock.failure().isEmpty())
            return u"no remote control: %1"_s.arg(m_instanceLock.failure());
        const QString holder = QString::fromUtf8(m_instanceLock.holder());
        const bool holderKnown = CopyName::sameRemote(holder, name) && (holder.isEmpty() || CopyName::isValid(holder));
        return u"another copy is running and takes the remote control at %1"_s
            .arg(holderKnown ? RemoteControlSocket::path(holder) : path);
    }
    // Whoever held the lock before has ended; a socket it left behind is replaced.
    const QString failure = m_listener->listen(path);
    if (!failure.isEmpty())
        return u"no remote control: %1"_s.arg(failure);
    return {};
}

bool RemoteControlServer::IsListening() const
{
    return m_listener->isListening();
}

void RemoteControlServer::acceptConnection(qintptr descriptor)
{
    auto *socket = new LocalSocketConnection(descriptor, InputBound, RemoteControlConnection::FollowerBacklog, this);
    // Whichever connection ends, its descriptor is free for the next.
    connect(socket, &LocalSocketConnection::closed, m_listener, &LocalSocketListener::descriptorFreed);
    if (!socket->isPeerSameUser()) {
        connect(socket, &LocalSocketConnection::closed, socket, &QObject::deleteLater);
        socket->closeWhenWritten();
        return;
    }
    if (m_connections.size() >= MaxConnections && clientsStillThere() >= MaxConnections) {
        turnAway(socket);
        return;
    }
    auto *connection = new RemoteControlConnection(socket, RemoteCommand::DefaultDelayMs, m_maxLineWait, this);
    m_connections.append(connection);
    connect(connection, &RemoteControlConnection::requestReceived, this,
            [this, connection](const QByteArray &request) { handleRequest(connection, request); });
    connect(connection, &RemoteControlConnection::closed, this,
            [this, connection] { forgetConnection(connection); });
}

// Clients that left in a hurry may not have been seen to go yet: in a burst of them, the
// connections are taken before any of them is read.
qsizetype RemoteControlServer::clientsStillThere()
{
    return std::count_if(m_connections.cbegin(), m_connections.cend(),
                         [](RemoteControlConnection *connection) { return !connection->isGone(); });
}

// Told why, rather than reset: a client that keeps its connection for hours is no fault. A
// client that writes first (irsend, kalventoctl) would find a connection closed at once closed
// before it writes, and never read why; irsend takes a packet that does not answer its request
// for a broken protocol. So the reason answers the client's first request; without one within
// the time a line may take (or at its end of file), it goes out on its own.
void RemoteControlServer::turnAway(LocalSocketConnection *socket)
{
    const QString reason = u"Too many clients: at most %1 are served at once"_s.arg(MaxConnections);
    connect(socket, &LocalSocketConnection::closed, this, [this, socket] {
        --m_turningAway;
        m_listener->setAccepting(true);
        socket->deleteLater();
    });
    // Those waiting for a request are bounded like the clients served: the next wait in the
    // system's queue, their requests with them, until one of these has been told.
    if (++m_turningAway >= MaxConnections)
        m_listener->setAccepting(false);
    const auto tell = [socket, reason](QByteArrayView request) {
        socket->write(LircdReply::failure(request, reason));
        socket->closeWhenWritten();
    };
    connect(socket, &LocalSocketConnection::inputArrived, socket, [socket, tell] {
        const qsizetype lineEnd = socket->input().indexOf('\n');
        if (lineEnd >= 0) {
            QByteArrayView request = QByteArrayView(socket->input()).first(lineEnd);
            if (request.endsWith('\r'))
                request.chop(1);
            tell(request.toByteArray());
        } else if (socket->atEnd() || socket->input().size() >= InputBound) {
            tell({});
        }
    });
    QTimer::singleShot(m_maxLineWait, socket, [tell] { tell({}); });
    socket->setReading(true);
}

void RemoteControlServer::forgetConnection(RemoteControlConnection *connection)
{
    m_connections.removeOne(connection);
    // Its waiting requests go with it; one whose press runs ends after that press (runJob).
    std::erase_if(m_jobs, [connection](const Job &job) { return job.requester == connection; });
    // The pause its request waits out ends with it.
    if (m_currentJob && m_currentJob->requester == connection && !m_runningJob)
        m_jobTimer.start(0);
}

void RemoteControlServer::handleRequest(RemoteControlConnection *connection, const QByteArray &request)
{
    const RemoteCommand command = parseRemoteCommand(QString::fromUtf8(request), Remote());
    switch (command.kind) {
    case Kind::SendOnce:
    case Kind::SendStart:
    case Kind::SendStop:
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
        // lircd's own answer to a line without words, which its clients know.
        return LircdReply::failure(request, u"bad send packet"_s);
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
    case Kind::Status:
        if (!OnStatusRequest)
            return LircdReply::failure(request, u"Nothing tells the port's state"_s);
        return LircdReply::success(request, statusLines(OnStatusRequest(), Remote()));
    case Kind::Follow:
        // The state first, so that a follower knows the port of the lines before the next event.
        connection->follow();
        if (!OnStatusRequest)
            return LircdReply::success(request);
        return LircdReply::success(request, statusLines(OnStatusRequest(), Remote()));
    case Kind::Invalid:
    case Kind::SendOnce:
    case Kind::SendStart:
    case Kind::SendStop:
    case Kind::PortOpen:
    case Kind::PortClose:
    case Kind::PortSelect:
        break;
    }
    return LircdReply::failure(request, command.failure);
}

void RemoteControlServer::scheduleJob()
{
    if (!m_runningJob && (m_currentJob || !m_jobs.empty()) && !m_jobTimer.isActive())
        m_jobTimer.start(0);
}

void RemoteControlServer::dropJobsOfDepartedClients()
{
    std::erase_if(m_jobs, [](const Job &job) { return !job.requester || job.requester->isGone(); });
}

void RemoteControlServer::runJob()
{
    // A job's handler may run an event loop of its own (the power key waits in one), in which
    // further requests arrive: they wait for this one.
    if (m_runningJob)
        return;
    dropJobsOfDepartedClients();
    if (!m_currentJob) {
        if (m_jobs.empty())
            return;
        m_currentJob = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
    Job &job = *m_currentJob;  // replaced only here
    if (!job.requester || job.requester->isGone()) {
        // Its client has left: nobody waits for the rest.
        m_currentJob.reset();
        scheduleJob();
        return;
    }
    // Any other request that acts lets go of a held key, before its pause: the repeats would
    // otherwise keep putting it off.
    if (job.command.kind != Kind::SendStop)
        endHold();
    const bool presses = job.command.kind == Kind::SendOnce || job.command.kind == Kind::SendStart;
    if (presses && m_sinceLastPress.isValid()) {
        const qint64 wait = job.delayMs - m_sinceLastPress.elapsed();
        if (wait > 0) {
            // Its client is asked again before long: a client that left ends its pause.
            m_jobTimer.start(int(std::min<qint64>(wait, DepartureCheck.count())));
            return;
        }
    }

    m_runningJob = true;
    const QString failure = runJobStep(job);
    m_runningJob = false;

    const bool finished = !failure.isEmpty() || job.command.kind != Kind::SendOnce
                          || job.framesSent == job.frames();
    if (finished) {
        if (job.requester) {
            job.requester->answer(failure.isEmpty() ? LircdReply::success(job.request)
                                                    : LircdReply::failure(job.request, job.failureText(failure)));
        }
        m_currentJob.reset();
    }
    scheduleJob();
}

QString RemoteControlServer::runJobStep(Job &job)
{
    const RemoteCommand &command = job.command;
    if (command.kind == Kind::SendStop)
        return stopHolding(*command.keys.front());
    if (command.kind == Kind::SendStart) {
        const HandsetKey &key = *command.keys.front();
        const QString failure = OnKeyPress ? OnKeyPress(key) : u"Nothing takes the keys"_s;
        m_sinceLastPress.start();
        if (failure.isEmpty()) {
            m_heldKey = &key;
            m_sinceHoldBegan.start();
            m_holdTimer.start();
        }
        return failure;
    }
    if (command.kind == Kind::SendOnce) {
        const HandsetKey &key = *command.keys[job.framesSent / command.count];
        ++job.framesSent;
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

QString RemoteControlServer::Job::failureText(const QString &failure) const
{
    if (command.kind != Kind::SendOnce || frames() == 1)
        return failure;
    // The frame whose press failed did not go out.
    const QString withoutFullStop = failure.endsWith(u'.') ? failure.chopped(1) : failure;
    return u"%1 after %2 of %3 frames"_s.arg(withoutFullStop).arg(framesSent - 1).arg(frames());
}

QString RemoteControlServer::stopHolding(const HandsetKey &key)
{
    // A hold that ended already (at its limit, or by another request) is no failure to stop.
    if (m_heldKey && m_heldKey != &key)
        return u"%1 is held, not %2"_s.arg(m_heldKey->name, key.name);
    endHold();
    return {};
}

void RemoteControlServer::endHold()
{
    m_heldKey = nullptr;
    m_holdTimer.stop();
}

void RemoteControlServer::repeatHeldKey()
{
    // A request's step running (the power key waits in an event loop) goes first; the next
    // repeat comes after it.
    if (m_runningJob || !m_heldKey)
        return;
    if (m_sinceHoldBegan.hasExpired(HoldLimit.count())) {
        const HandsetKey &key = *m_heldKey;
        endHold();
        if (OnHoldReleased) {
            OnHoldReleased(key, u"held for the longest time a key may be held (%1 s)"_s
                                    .arg(double(HoldLimit.count()) / 1000));
        }
        return;
    }
    m_runningJob = true;
    const QString failure = OnKeyPress ? OnKeyPress(*m_heldKey) : u"Nothing takes the keys"_s;
    m_runningJob = false;
    m_sinceLastPress.start();
    if (!failure.isEmpty())
        endHold();
    scheduleJob();
}

bool RemoteControlServer::HasFollowers() const
{
    return std::any_of(m_connections.cbegin(), m_connections.cend(),
                       [](const RemoteControlConnection *connection) { return connection->isFollowing(); });
}

void RemoteControlServer::PublishLine(qint64 msecsSinceEpoch, const QString &text)
{
    publish("LINE", msecsSinceEpoch, text);
}

void RemoteControlServer::PublishPortOpened(qint64 msecsSinceEpoch, int port, const QString &device)
{
    publish("OPENED", msecsSinceEpoch, u"COM%1 "_s.arg(port) + device);
}

void RemoteControlServer::PublishPortClosed(qint64 msecsSinceEpoch, int port)
{
    publish("CLOSED", msecsSinceEpoch, u"COM%1"_s.arg(port));
}

void RemoteControlServer::PublishPortLost(qint64 msecsSinceEpoch, int port, const QString &reason)
{
    publish("LOST", msecsSinceEpoch, u"COM%1 "_s.arg(port) + reason);
}

void RemoteControlServer::PublishFailure(qint64 msecsSinceEpoch, const QString &text)
{
    publish("FAILED", msecsSinceEpoch, text);
}

void RemoteControlServer::PublishReleased(qint64 msecsSinceEpoch, const HandsetKey &key, const QString &reason)
{
    publish("RELEASED", msecsSinceEpoch, key.name + u' ' + reason);
}

// Every kind of stream line goes this way, so that each follower gets them in the order they
// were published and its backlog counts them all.
void RemoteControlServer::publish(QByteArrayView kind, qint64 msecsSinceEpoch, const QString &words)
{
    QByteArray line;
    for (RemoteControlConnection *connection : std::as_const(m_connections)) {
        if (!connection->isFollowing())
            continue;
        if (line.isEmpty())
            line = streamLine(kind, msecsSinceEpoch, words);
        if (m_ending)
            connection->sendLastStreamLine(line);
        else
            connection->sendStreamLine(line);
    }
}

QByteArray RemoteControlServer::streamLine(QByteArrayView kind, qint64 msecsSinceEpoch, const QString &words)
{
    QByteArray line = kind.toByteArray() + ' ' + QByteArray::number(msecsSinceEpoch);
    if (!words.isEmpty())
        line += ' ' + LircdReply::oneLine(words);
    return line + '\n';
}

void RemoteControlServer::End(qint64 msecsSinceEpoch)
{
    // No new client, and nothing more begins.
    m_listener->close();
    m_jobTimer.stop();
    endHold();
    const QByteArray ended = streamLine("ENDED", msecsSinceEpoch, {});
    for (RemoteControlConnection *connection : std::as_const(m_connections))
        connection->end(ended);
    // Refused clients, too, get what they were told.
    LocalSocketConnection::writeWaiting(findChildren<LocalSocketConnection *>(), EndingWait);
    qDeleteAll(std::exchange(m_connections, {}));
    m_jobs.clear();
    m_currentJob.reset();
}

void RemoteControlServer::PublishMissed(qint64 lines)
{
    for (RemoteControlConnection *connection : std::as_const(m_connections)) {
        if (connection->isFollowing())
            connection->countMissed(lines);
    }
}

#include "moc_remote_control_server.cpp"
