#include "link/reply_line_reader.h"

#include "link/com_port.h"

#include <QList>

#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Eight bytes at a time: a line is ASCII when no byte has its top bit set.
bool isAscii(QByteArrayView bytes)
{
    constexpr quint64 topBits = 0x8080808080808080;
    quint64 any = 0;
    qsizetype i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        quint64 word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        any |= word;
    }
    for (; i < bytes.size(); ++i)
        any |= static_cast<unsigned char>(bytes[i]);
    return (any & topBits) == 0;
}

} // namespace

ReplyLineReader::ReplyLineReader(qsizetype backlog, Receiver receiver)
    : m_handOver(backlog, std::move(receiver))
{
}

void ReplyLineReader::read(TComPort &port)
{
    const QByteArray received = port.ComRead(port.ComPendingInput());
    QList<TimedLine> echoes;  // timed as they are posted
    // Under a flood every read brings about as many lines as the one before: room for them at once.
    echoes.reserve(m_linesLastRead);
    m_splitter.feed(received, [&echoes](QByteArrayView line) { echoes.append({0, echoLine(line)}); });
    m_linesLastRead = echoes.size();
    m_handOver.post(std::move(echoes));
}

qint64 ReplyLineReader::deliverNow()
{
    return m_handOver.deliverNow();
}

void ReplyLineReader::reset(const TComPort &port)
{
    Q_ASSERT_X(!port.ComIsOpen(), "ReplyLineReader::reset", "the event thread may be reading");
    m_splitter.clear();
}

QString ReplyLineReader::echoLine(QByteArrayView line)
{
    // Devices that speak UTF-8 (most current ones) show their characters; anything else, binary
    // or a legacy 8-bit code, shows one character per byte, so nothing is dropped or mangled.
    if (!isAscii(line) && line.isValidUtf8())
        return u"<="_s + QString::fromUtf8(line);
    // ASCII, what most lines are, reads the same either way: one allocation, widened by Qt's
    // vectorised Latin-1 conversion.
    return u"<="_s + QLatin1StringView(line);
}
