#pragma once
// follow --all: the stream of every copy of the program that runs for this user, in one order of
// time, each record with its copy's name. Copies that start later are joined as their sockets
// appear in the socket folder (looked at every ScanInterval); a copy that ends gives a last record
// (Ended): its own, or, for one killed without a word, one at the time its connection closed.
//
// Records of different copies reach it through different connections, so one that happened
// earlier may arrive a little later than another: each record waits HoldBack after it arrived,
// and records go out in the order of their times. (One later than that goes out as it comes.)
//
// A copy that does not answer FOLLOW within the silence limit (LircdClient) is left out and tried
// again after RetryAfterSilence.

#include "tools/kalventoctl/follow_record.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RigFollower {
public:
    static constexpr std::chrono::milliseconds ScanInterval{250};
    static constexpr qint64 HoldBackMs = 200;
    static constexpr std::chrono::seconds RetryAfterSilence{30};

    // A record to print, and the remote of its copy ("kalvento" for the copy without a name).
    using Output = std::function<void(const FollowRecord &record, const QString &remote)>;

    explicit RigFollower(std::chrono::milliseconds silenceLimit);
    ~RigFollower();
    RigFollower(const RigFollower &) = delete;
    RigFollower &operator=(const RigFollower &) = delete;

    // Follows until a signal ends the process; returns only by a failure (CtlFailure): one that
    // output throws, or a copy's stream that makes no sense.
    void run(const Output &output);

private:
    struct Followed;
    struct Pending {
        FollowRecord record;
        QString remote;
    };

    void joinNewCopies();
    // Reads what the copy sent; false once it has ended.
    bool readFrom(Followed &copy);
    void hold(const FollowRecord &record, const QString &remote);
    // Prints the records that have waited long enough; the time in ms since the epoch at which
    // the next one will have, or none.
    std::optional<qint64> releaseDue(const Output &output);

    std::chrono::milliseconds m_silenceLimit;
    std::vector<std::unique_ptr<Followed>> m_followed;
    std::vector<Pending> m_pending;  // in the order of their times
    QHash<QString, std::chrono::steady_clock::time_point> m_silentUntil;  // socket path: when to try again
};
