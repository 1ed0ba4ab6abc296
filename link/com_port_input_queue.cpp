#include "link/com_port_input_queue.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

ComPortInputQueue::ComPortInputQueue(qsizetype capacity)
    : m_storage(capacity, Qt::Uninitialized)
{
}

char *ComPortInputQueue::appendSpace(qsizetype *space)
{
    // The waiting bytes move to the front only when the back is used up: a handler that takes
    // everything each time (the usual one) never pays for a move.
    if (m_back == capacity() && m_front > 0) {
        std::memmove(m_storage.data(), m_storage.constData() + m_front, size_t(size()));
        m_back -= m_front;
        m_front = 0;
    }
    *space = capacity() - m_back;
    return m_storage.data() + m_back;
}

void ComPortInputQueue::commitAppend(qsizetype count)
{
    Q_ASSERT(count >= 0 && m_back + count <= capacity());
    m_back += count;
}

QByteArray ComPortInputQueue::take(qsizetype count)
{
    const qsizetype taken = std::clamp<qsizetype>(count, 0, size());
    QByteArray bytes(m_storage.constData() + m_front, taken);
    m_front += taken;
    if (m_front == m_back)
        clear();
    return bytes;
}

void ComPortInputQueue::clear()
{
    m_front = 0;
    m_back = 0;
}
