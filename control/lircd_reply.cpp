#include "control/lircd_reply.h"

#include "control/ascii_text.h"

#include <QStringEncoder>

#include <algorithm>

namespace {

QByteArray reply(QByteArrayView request, QByteArrayView outcome, const QStringList *data)
{
    // The request goes back as it came: irsend waits for its own words, byte for byte.
    QByteArray packet = "BEGIN\n" + LircdReply::escaped(request) + '\n' + outcome.toByteArray() + '\n';
    if (data) {
        packet += "DATA\n" + QByteArray::number(data->size()) + '\n';
        for (const QString &line : *data) {
            LircdReply::appendOneLine(packet, line);
            packet += '\n';
        }
    }
    return packet + "END\n";
}

} // namespace

namespace LircdReply {

void appendOneLine(QByteArray &bytes, const QString &text)
{
    // Encoded in place: a follower's records are made for every line of a flood.
    const qsizetype from = bytes.size();
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    bytes.resize(from + toUtf8.requiredSpace(text.size()));
    bytes.truncate(toUtf8.appendToBuffer(bytes.data() + from, text) - bytes.constData());
    // A line break inside would end the line early and break the framing for the reader.
    std::replace_if(bytes.begin() + from, bytes.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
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
