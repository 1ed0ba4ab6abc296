/*
 * Moves stamped lines from any thread into a locked waiting list and hands them to the receiver on
 * the owner's thread. post stamps and trims to capacity, and queues at most one deliverWhenDue
 * call until deliverNow clears m_deliveryPosted. deliverWhenDue spaces deliveries by
 * DeliveryInterval, while deliverNow and deliverUpTo empty all or part of the list at once.
 * m_posted counts every line posted, given way or not, so a Mark can tell which waiting lines came
 * before it.
 */
#include "link/line_hand_over.h"

#include <QDateTime>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <utility>

LineHandOver::LineHandOver(qsizetype capacity, Receiver receiver, Clock clock)
    : m_capacity(capacity)
    , m_receiver(std::move(receiver))
    , m_clock(std::move(clock))
{
}

qint64 LineHandOver::systemClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 LineHandOver::stamp()
{
    // The max keeps stamps from going back: a clock reading 1000 after a stamp of 1200 yields 1200
    // again.
    m_lastStamp = std::max(m_lastStamp, m_clock());
    return m_lastStamp;
}

void LineHandOver::post(QList<TimedLine> lines)
{
    if (lines.isEmpty())
        return;
    // Lines that would give way at once are not handed over at all.
    const qsizetype skipped = std::max<qsizetype>(lines.size() - m_capacity, 0);
    lines.remove(0, skipped);
    bool postDelivery = false;
    {
        QMutexLocker lock(&m_mutex);
        const qint64 time = stamp();
        for (TimedLine &line : lines)
            line.time = time;
        m_posted += skipped + lines.size();
        m_dropped += skipped;
        // The batch joins the waiting lines whole, not a line at a time.
        if (m_waiting.isEmpty())
            m_waiting = std::move(lines);
        else
            m_waiting.append(std::move(lines));
        if (m_waiting.size() > m_capacity) {
            const qsizetype excess = m_waiting.size() - m_capacity;
            m_waiting.erase(m_waiting.begin(), m_waiting.begin() + excess);
            m_dropped += excess;
        }
        // Only the first post since the last deliverNow queues a delivery; later posts join the
        // lines it will take.
        postDelivery = !std::exchange(m_deliveryPosted, true);
    }
    if (postDelivery)
        QMetaObject::invokeMethod(this, &LineHandOver::deliverWhenDue, Qt::QueuedConnection);
}

LineHandOver::Mark LineHandOver::mark()
{
    QMutexLocker lock(&m_mutex);
    return {stamp(), m_posted};
}

void LineHandOver::deliverUpTo(const Mark &mark)
{
    QList<TimedLine> lines;
    qint64 dropped = 0;
    {
        QMutexLocker lock(&m_mutex);
        // The waiting lines are the last ones posted; those that gave way came before them.
        const qint64 firstWaiting = m_posted - m_waiting.size();
        const qsizetype count = qsizetype(std::clamp<qint64>(mark.posted - firstWaiting, 0, m_waiting.size()));
        lines = m_waiting.first(count);
        m_waiting.remove(0, count);
        dropped = std::exchange(m_dropped, 0);
        // A delivery already posted hands over the rest.
    }
    if (!lines.isEmpty() || dropped > 0) {
        // Restarting the timer here makes the queued delivery wait a full interval after this one.
        m_sinceDelivery.start();
        m_receiver(lines, dropped);
    }
}

void LineHandOver::deliverWhenDue()
{
    // Before any delivery the interval counts as passed, so the first lines go at once.
    const qint64 since = m_sinceDelivery.isValid() ? m_sinceDelivery.elapsed() : DeliveryInterval;
    if (since >= DeliveryInterval)
        deliverNow();
    else
        QTimer::singleShot(DeliveryInterval - since, Qt::PreciseTimer, this, [this] { deliverNow(); });
}

qint64 LineHandOver::deliverNow()
{
    m_sinceDelivery.start();
    QList<TimedLine> lines;
    qint64 dropped = 0;
    qint64 now = 0;
    {
        QMutexLocker lock(&m_mutex);
        // The swap takes the whole list under the lock; the receiver then runs without it, so
        // posting threads never wait on the receiver.
        lines.swap(m_waiting);
        dropped = std::exchange(m_dropped, 0);
        m_deliveryPosted = false;
        now = stamp();
    }
    if (!lines.isEmpty() || dropped > 0)
        m_receiver(lines, dropped);
    return now;
}

#include "moc_line_hand_over.cpp"
