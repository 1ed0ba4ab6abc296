// The handset window's reading of reply lines: runs on the serial port's event thread whenever
// line ends have arrived, and hands each complete line, as its echo, to the console.

#include "ui/form1.h"

#include <QLatin1String>

using namespace Qt::StringLiterals;

void TForm1::ComPort1RxFlag(TComPort *Sender)
{
    const QByteArray received = Sender->ComRead(Sender->ComPendingInput());
    QStringList echoes;
    m_replyLines.feed(received, [&echoes](QByteArrayView line) {
        QString echo;
        echo.reserve(2 + line.size());
        echo += u"<="_s;
        echo += QLatin1String(line.data(), line.size());  // one character per byte
        echoes.append(std::move(echo));
    });
    m_replyHandOver.post(std::move(echoes));
}
