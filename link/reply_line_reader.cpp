#include "link/reply_line_reader.h"

#include "link/com_port.h"

#include <QStringList>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Written without an early exit, so that the compiler can test many bytes at once.
bool isAscii(QByteArrayView bytes)
{
    unsigned char any = 0;
    for (const char byte : bytes)
        any |= static_cast<unsigned char>(byte);
    return any < 0x80;
}

} // namespace

ReplyLineReader::ReplyLineReader(qsizetype backlog, Receiver receiver)
    : m_handOver(backlog, std::move(receiver))
{
}

void ReplyLineReader::read(TComPort &port)
{
    const QByteArray received = port.ComRead(port.ComPendingInput());
    QStringList echoes;
    m_splitter.feed(received, [&echoes](QByteArrayView line) { echoes.append(echoLine(line)); });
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
    // ASCII, what most lines are, reads the same either way: one allocation, widened in place.
    QString echo(2 + line.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(echo.data());
    *out++ = u'<';
    *out++ = u'=';
    std::transform(line.begin(), line.end(), out,
                   [](char byte) { return char16_t(static_cast<unsigned char>(byte)); });
    return echo;
}
