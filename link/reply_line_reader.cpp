#include "link/reply_line_reader.h"

#include "link/com_port.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QStringList>

#include <utility>

using namespace Qt::StringLiterals;

ReplyLineReader::ReplyLineReader(qsizetype backlog, Receiver receiver)
    : m_handOver(backlog, std::move(receiver))
{
}

void ReplyLineReader::read(TComPort &port)
{
    const QByteArray received = port.ComRead(port.ComPendingInput());
    QStringList echoes;
    m_splitter.feed(received, [&echoes](QByteArrayView line) { echoes.append(echoLine(line)); });
    m_handOver.post(echoes, QDateTime::currentMSecsSinceEpoch());
}

void ReplyLineReader::reset(const TComPort &port)
{
    Q_ASSERT_X(!port.ComIsOpen(), "ReplyLineReader::reset", "the event thread may be reading");
    m_splitter.clear();
}

QString ReplyLineReader::echoLine(QByteArrayView line)
{
    QString echo;
    echo.reserve(2 + line.size());
    echo += u"<="_s;
    // Devices that speak UTF-8 (most current ones) show their characters; anything else, binary
    // or a legacy 8-bit code, shows one character per byte, so nothing is dropped or mangled.
    if (line.isValidUtf8())
        echo += QString::fromUtf8(line);
    else
        echo += QLatin1StringView(line.data(), line.size());
    return echo;
}
