/*
 * Merges the follow streams of all running copies into one output ordered by time. run loops
 * forever: it rescans the socket folder when ScanInterval is up, releases pending records whose
 * hold-back has passed, then polls every followed connection until the earlier of the next scan
 * and the next release. Records read from a connection go into m_pending, sorted by time. A copy
 * whose connection closes is dropped from m_followed once an Ended record has been queued for it.
 */
#include "tools/kalventoctl/rig_follower.h"

#include "control/copy_name.h"
#include "tools/kalventoctl/ctl_failure.h"
#include "tools/kalventoctl/lircd_client.h"
#include "tools/kalventoctl/local_socket_client.h"
#include "tools/kalventoctl/running_copies.h"

#include <QDateTime>

#include <algorithm>

using std::chrono::steady_clock;
using Reason = CtlFailure::Reason;

struct RigFollower::Followed {
    // Members are built in declaration order, so client connects before stream takes its follow();
    // if either throws, make_unique fails and nothing is added to m_followed.
    Followed(const RunningCopy &copy, std::chrono::milliseconds silenceLimit)
        : socketPath(copy.socketPath)
        , remote(CopyName::remoteOf(copy.name))
        , client(copy.socketPath, silenceLimit)
        , stream(client.follow())
    {
    }

    QString socketPath;
    QString remote;
    LircdClient client;
    FollowStream stream;
    bool ended = false;  // its own Ended record came
};

RigFollower::RigFollower(std::chrono::milliseconds silenceLimit)
    : m_silenceLimit(silenceLimit)
{
}

RigFollower::~RigFollower() = default;

void RigFollower::run(const Output &output)
{
    auto nextScan = steady_clock::now();
    for (;;) {
        if (steady_clock::now() >= nextScan) {
            joinNewCopies();
            nextScan = steady_clock::now() + ScanInterval;
        }
        auto until = nextScan;
        // Due records are printed here, before the wait. The wall-clock gap to the next release
        // becomes a steady-clock bound, clamped at zero: a release due in 150 ms with the next
        // scan 250 ms away gives a 150 ms wait.
        if (const std::optional<qint64> nextRelease = releaseDue(output)) {
            const qint64 wait = std::max<qint64>(0, *nextRelease - QDateTime::currentMSecsSinceEpoch());
            until = std::min(until, steady_clock::now() + std::chrono::milliseconds(wait));
        }
        QList<int> descriptors;
        for (const auto &copy : m_followed)
            descriptors.append(copy->client.descriptor());
        const QList<int> readable = LocalSocketClient::waitReadable(descriptors, until);
        // Destroying a Followed closes its connection; copies that were not readable this round
        // are kept untouched.
        std::erase_if(m_followed, [&](const std::unique_ptr<Followed> &copy) {
            return readable.contains(copy->client.descriptor()) && !readFrom(*copy);
        });
    }
}

void RigFollower::joinNewCopies()
{
    const auto now = steady_clock::now();
    for (const RunningCopy &copy : RunningCopies::sockets()) {
        const bool followed = std::any_of(m_followed.begin(), m_followed.end(), [&](const auto &followedCopy) {
            return followedCopy->socketPath == copy.socketPath;
        });
        // Defaulting to now makes a path with no entry count as not silenced, since now is not
        // later than now.
        if (followed || m_silentUntil.value(copy.socketPath, now) > now)
            continue;
        try {
            // Constructing Followed connects and starts following; on success any old silence
            // entry is cleared.
            m_followed.push_back(std::make_unique<Followed>(copy, m_silenceLimit));
            m_silentUntil.remove(copy.socketPath);
        } catch (const CtlFailure &failure) {
            switch (failure.reason()) {
            case Reason::NotRunning:   // gone since the folder was read
            case Reason::LeftBehind:   // ended, or not yet listening
            case Reason::ClosedEarly:  // ending
                break;
            case Reason::NotAnswering:
                // The socket is tried again at the first scan that comes at least 30 s later.
                m_silentUntil.insert(copy.socketPath, steady_clock::now() + RetryAfterSilence);
                break;
            default:
                throw;
            }
        }
    }
}

bool RigFollower::readFrom(Followed &copy)
{
    // The read comes first, then every complete line it yielded; all lines from one read share one
    // arrival time.
    const bool open = copy.client.receiveAvailable();
    const qint64 arrivedAt = QDateTime::currentMSecsSinceEpoch();
    while (const std::optional<QByteArray> line = copy.client.takeLine()) {
        const FollowRecord record = copy.stream.parse(*line, arrivedAt);
        copy.ended = copy.ended || record.kind == FollowRecord::Kind::Ended;
        hold(record, copy.remote);
    }
    if (open)
        return true;
    // A copy killed without sending its own Ended still gets one, timed at the close.
    if (!copy.ended) {
        FollowRecord end;
        end.kind = FollowRecord::Kind::Ended;
        end.time = arrivedAt;
        end.arrivedAt = arrivedAt;
        hold(end, copy.remote);
    }
    // False makes run erase this copy.
    return false;
}

void RigFollower::hold(const FollowRecord &record, const QString &remote)
{
    // upper_bound puts a record after any others with the same time, so equal times keep their
    // arrival order: with pending times 100, 150, 150, a new 120 goes in second place and a new
    // 150 goes at the end.
    const auto after = std::upper_bound(m_pending.begin(), m_pending.end(), record.time,
                                        [](qint64 time, const Pending &pending) { return time < pending.record.time; });
    m_pending.insert(after, {record, remote});
}

std::optional<qint64> RigFollower::releaseDue(const Output &output)
{
    while (!m_pending.empty()) {
        // Only the record earliest in time is checked: one with time 1000 that arrived at 1050 is
        // due at 1250, and the records behind it wait even when their own hold-back has passed.
        const qint64 due = m_pending.front().record.arrivedAt + HoldBackMs;
        if (due > QDateTime::currentMSecsSinceEpoch())
            return due;
        const Pending next = m_pending.front();
        m_pending.erase(m_pending.begin());
        output(next.record, next.remote);
    }
    return std::nullopt;
}
