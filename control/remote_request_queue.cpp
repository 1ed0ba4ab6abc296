#include "control/remote_request_queue.h"

#include "control/key_table.h"
#include "control/lircd_reply.h"
#include "control/remote_control_connection.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Kind = RemoteCommand::Kind;

} // namespace

RemoteRequestQueue::RemoteRequestQueue(Actions actions, const std::chrono::milliseconds &holdLimit,
                                       QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_holdLimit(holdLimit)
{
    m_jobTimer.setSingleShot(true);
    connect(&m_jobTimer, &QTimer::timeout, this, &RemoteRequestQueue::run);
    m_holdTimer.setInterval(RemoteCommand::HoldRepeatMs);
    m_holdTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_holdTimer, &QTimer::timeout, this, &RemoteRequestQueue::repeatHeldKey);
}

void RemoteRequestQueue::add(RemoteControlConnection *requester, const QByteArray &request,
                             const RemoteCommand &command)
{
    Q_ASSERT(command.acts());
    m_jobs.push_back({requester, request, command, requester->delayMs()});
    schedule();
}

void RemoteRequestQueue::forget(RemoteControlConnection *requester)
{
    std::erase_if(m_jobs, [requester](const Job &job) { return job.requester == requester; });
    if (m_currentJob && m_currentJob->requester == requester && !m_running)
        m_jobTimer.start(0);
}

void RemoteRequestQueue::stop()
{
    m_jobTimer.stop();
    endHold();
    m_jobs.clear();
    m_currentJob.reset();
}

void RemoteRequestQueue::schedule()
{
    if (!m_running && (m_currentJob || !m_jobs.empty()) && !m_jobTimer.isActive())
        m_jobTimer.start(0);
}

void RemoteRequestQueue::dropJobsOfDepartedClients()
{
    std::erase_if(m_jobs, [](const Job &job) { return !job.requester || job.requester->isGone(); });
}

void RemoteRequestQueue::run()
{
    // A job's action may run an event loop of its own (the power key waits in one), in which
    // further requests arrive: they wait for this one.
    if (m_running)
        return;
    dropJobsOfDepartedClients();
    const bool asked = !m_currentJob;  // whether its client was asked just now
    if (!m_currentJob) {
        if (m_jobs.empty())
            return;
        m_currentJob = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
    Job &job = *m_currentJob;  // replaced only here
    if (!job.requester || (!asked && job.requester->isGone())) {
        // Its client has left: nobody waits for the rest.
        m_currentJob.reset();
        schedule();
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

    m_running = true;
    const std::optional<ControlFailure> failure = runStep(job);
    m_running = false;

    const bool finished = failure || job.command.kind != Kind::SendOnce || job.framesSent == job.frames();
    if (finished) {
        if (job.requester) {
            job.requester->answer(failure ? LircdReply::failure(job.request, job.failureText(*failure))
                                          : LircdReply::success(job.request));
        }
        m_currentJob.reset();
    }
    schedule();
}

std::optional<ControlFailure> RemoteRequestQueue::runStep(Job &job)
{
    const RemoteCommand &command = job.command;
    switch (command.kind) {
    case Kind::SendStop:
        return stopHolding(*command.keys.front());
    case Kind::SendStart: {
        const HandsetKey &key = *command.keys.front();
        std::optional<ControlFailure> failure = press(key);
        if (!failure) {
            m_heldKey = &key;
            m_sinceHoldBegan.start();
            m_holdTimer.start();
        }
        return failure;
    }
    case Kind::SendOnce: {
        const HandsetKey &key = *command.keys[job.framesSent / command.count];
        ++job.framesSent;
        return press(key);
    }
    case Kind::PortOpen:
        return m_actions.workPort(RemotePortAction::Open, 0);
    case Kind::PortClose:
        return m_actions.workPort(RemotePortAction::Close, 0);
    case Kind::PortSelect:
        return m_actions.workPort(RemotePortAction::Select, command.number);
    default:  // answered at once, never queued (RemoteCommand::acts)
        return ControlFailure(command.failure);
    }
}

std::optional<ControlFailure> RemoteRequestQueue::press(const HandsetKey &key)
{
    std::optional<ControlFailure> failure = m_actions.press(key);
    m_sinceLastPress.start();
    return failure;
}

QString RemoteRequestQueue::Job::failureText(const ControlFailure &failure) const
{
    if (command.kind != Kind::SendOnce || frames() == 1)
        return failure.text();
    // The frame whose press failed did not go out.
    const QString &text = failure.text();
    const QString withoutFullStop = text.endsWith(u'.') ? text.chopped(1) : text;
    return u"%1 after %2 of %3 frames"_s.arg(withoutFullStop).arg(framesSent - 1).arg(frames());
}

std::optional<ControlFailure> RemoteRequestQueue::stopHolding(const HandsetKey &key)
{
    // A hold that ended already (at its limit, or by another request) is no failure to stop.
    if (m_heldKey && m_heldKey != &key)
        return ControlFailure(u"%1 is held, not %2"_s.arg(m_heldKey->name, key.name));
    endHold();
    return std::nullopt;
}

void RemoteRequestQueue::endHold()
{
    m_heldKey = nullptr;
    m_holdTimer.stop();
}

void RemoteRequestQueue::repeatHeldKey()
{
    // A request's step running (the power key waits in an event loop) goes first; the next
    // repeat comes after it.
    if (m_running || !m_heldKey)
        return;
    if (m_sinceHoldBegan.hasExpired(m_holdLimit.count())) {
        const HandsetKey &key = *m_heldKey;
        endHold();
        m_actions.holdReleased(key, u"held for the longest time a key may be held (%1 s)"_s
                                        .arg(double(m_holdLimit.count()) / 1000));
        return;
    }
    m_running = true;
    const std::optional<ControlFailure> failure = press(*m_heldKey);
    m_running = false;
    if (failure)
        endHold();
    schedule();
}

#include "moc_remote_request_queue.cpp"
