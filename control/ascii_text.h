#pragma once
// Requests are ASCII: their keywords, remote and key names compare without regard to the case of
// ASCII letters only. Unicode's case folding would let other letters pass for them (the long s
// for an S, the dotless i for an I, the Kelvin sign for a K).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <algorithm>

namespace AsciiText {

constexpr char16_t upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

constexpr char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// The text with its ASCII letters in small letters; every other character stays.
inline QString lowered(QStringView text)
{
    QString result(text.size(), Qt::Uninitialized);
    std::transform(text.begin(), text.end(), result.begin(), [](QChar c) { return QChar(lower(c.unicode())); });
    return result;
}

// Whether a and b are the same text with ASCII letters taken in either case; every other
// character must be the same.
inline bool equalsIgnoringCase(QStringView a, QStringView b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](QChar x, QChar y) {
        return upper(x.unicode()) == upper(y.unicode());
    });
}

// Bytes as one line of text that tells each of them: a control byte (other than a tab, which
// separates words) becomes \xHH and a backslash \\; everything else stays as it is.
inline QByteArray escapedControls(QByteArrayView bytes)
{
    static constexpr char Hex[] = "0123456789abcdef";
    QByteArray shown;
    shown.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value == '\\') {
            shown += "\\\\";
        } else if ((value < 0x20 && value != '\t') || value == 0x7f) {
            shown += "\\x";
            shown += Hex[value >> 4];
            shown += Hex[value & 0xf];
        } else {
            shown += byte;
        }
    }
    return shown;
}

// Text as escapedControls shows its UTF-8 bytes.
inline QString escapedControls(QStringView text)
{
    return QString::fromUtf8(escapedControls(QByteArrayView(text.toUtf8())));
}

// Text between double quotes as escapedControls shows it, for a message that quotes what it was
// given: it stays one line and moves no terminal's cursor.
inline QString quoted(QStringView text)
{
    return u'"' + escapedControls(text) + u'"';
}

} // namespace AsciiText
