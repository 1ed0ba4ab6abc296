#include "link/line_hand_over.h"

#include <QMetaObject>

#include <utility>

LineHandOver::LineHandOver(qsizetype capacity, Receiver receiver)
    : m_capacity(capacity)
    , m_receiver(std::move(receiver))
{
}

void LineHandOver::post(const QStringList &lines, qint64 time)
{
    if (lines.isEmpty())
        return;
    bool postDelivery = false;
    {
        QMutexLocker lock(&m_mutex);
        for (const QString &line : lines)
            m_waiting.append({time, line});
        if (m_waiting.size() > m_capacity) {
            const qsizetype excess = m_waiting.size() - m_capacity;
            m_waiting.erase(m_waiting.begin(), m_waiting.begin() + excess);
            m_dropped += excess;
        }
        postDelivery = !std::exchange(m_deliveryPosted, true);
    }
    if (postDelivery)
        QMetaObject::invokeMethod(this, &LineHandOver::deliver, Qt::QueuedConnection);
}

void LineHandOver::deliver()
{
    QList<TimedLine> lines;
    qint64 dropped = 0;
    {
        QMutexLocker lock(&m_mutex);
        lines.swap(m_waiting);
        dropped = std::exchange(m_dropped, 0);
        m_deliveryPosted = false;
    }
    if (!lines.isEmpty() || dropped > 0)
        m_receiver(lines, dropped);
}

#include "moc_line_hand_over.cpp"
