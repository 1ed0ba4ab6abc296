#include "control/lircd_reply.h"

#include "control/ascii_text.h"

namespace {

QByteArray reply(QByteArrayView request, QByteArrayView outcome, const QStringList *data)
{
    // The request goes back as it came: irsend waits for its own words, byte for byte.
    QByteArray packet = "BEGIN\n" + LircdReply::escaped(request) + '\n' + outcome.toByteArray() + '\n';
    if (data) {
        packet += "DATA\n" + QByteArray::number(data->size()) + '\n';
        for (const QString &line : *data)
            packet += LircdReply::oneLine(line) + '\n';
    }
    return packet + "END\n";
}

} // namespace

namespace LircdReply {

QByteArray oneLine(const QString &text)
{
    // A line break inside would end the line early and break the framing for the reader.
    QByteArray line = text.toUtf8();
    line.replace('\n', ' ');
    line.replace('\r', ' ');
    return line;
}

QByteArray escaped(QByteArrayView bytes)
{
    return AsciiText::escapedControls(bytes);
}

QByteArray success(QByteArrayView request)
{
    return reply(request, "SUCCESS", nullptr);
}

QByteArray success(QByteArrayView request, const QStringList &data)
{
    return reply(request, "SUCCESS", &data);
}

QByteArray failure(QByteArrayView request, const QString &text)
{
    const QStringList data{text};
    return reply(request, "ERROR", &data);
}

} // namespace LircdReply
