#include "link/line_hand_over.h"

#include <QMetaObject>

LineHandOver::LineHandOver(qsizetype capacity, Receiver receiver)
    : m_capacity(capacity)
    , m_receiver(std::move(receiver))
{
}

void LineHandOver::post(QStringList lines)
{
    if (lines.isEmpty())
        return;
    bool postDelivery = false;
    {
        QMutexLocker lock(&m_mutex);
        m_waiting.append(std::move(lines));
        if (m_waiting.size() > m_capacity)
            m_waiting.erase(m_waiting.begin(), m_waiting.end() - m_capacity);
        postDelivery = !std::exchange(m_deliveryPosted, true);
    }
    if (postDelivery)
        QMetaObject::invokeMethod(this, &LineHandOver::deliver, Qt::QueuedConnection);
}

void LineHandOver::deliver()
{
    QStringList lines;
    {
        QMutexLocker lock(&m_mutex);
        lines.swap(m_waiting);
        m_deliveryPosted = false;
    }
    if (!lines.isEmpty())
        m_receiver(lines);
}
