#pragma once
// The answer to one request, as lircd frames it:
//   BEGIN
//   <the request line, as it came, control bytes escaped (escaped())>
//   SUCCESS or ERROR
//   DATA            (when there is data: always with an error, and with lists)
//   <number of lines>
//   <the lines>
//   END

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

namespace LircdReply {

QByteArray success(QByteArrayView request);
QByteArray success(QByteArrayView request, const QStringList &data);
// The failure's text becomes the one line of data.
QByteArray failure(QByteArrayView request, const QString &text);

// Appends the text as one line in UTF-8, its line breaks turned into spaces, without a line end.
void appendOneLine(QByteArray &bytes, const QString &text);

// A request as it is shown back to the client (AsciiText::escapedControls): one line that tells
// every byte, in which a client finds its own words as it sent them.
QByteArray escaped(QByteArrayView bytes);

} // namespace LircdReply
