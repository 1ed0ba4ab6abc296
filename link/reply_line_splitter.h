#pragma once
// Cuts the bytes a device sends into lines. A line ends with LF, and a CR just before the LF
// belongs to the line end; the bytes after the last line end wait for the rest of their line.
// A line that grows beyond MaxLineLength without an end is passed on in pieces of that length,
// so memory stays bounded; the line end that finally follows such a piece adds no empty line.

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>

class ReplyLineSplitter {
public:
    static constexpr qsizetype MaxLineLength = 4096;

    // Calls onLine(QByteArrayView line) for every line completed by bytes, in order. The view is
    // valid during the call only.
    template <typename OnLine>
    void feed(QByteArrayView bytes, OnLine &&onLine);

    // Forgets a line begun but not ended.
    void clear()
    {
        m_partial.clear();
        m_afterLongPiece = false;
    }

private:
    template <typename OnLine>
    void endLine(QByteArrayView line, OnLine &onLine);

    QByteArray m_partial;
    bool m_afterLongPiece = false;
};

template <typename OnLine>
void ReplyLineSplitter::feed(QByteArrayView bytes, OnLine &&onLine)
{
    while (!bytes.isEmpty()) {
        const auto *lf = static_cast<const char *>(std::memchr(bytes.data(), '\n', bytes.size()));
        if (!lf)
            break;
        const QByteArrayView head = bytes.first(lf - bytes.data());
        if (m_partial.isEmpty()) {
            endLine(head, onLine);
        } else {
            m_partial.append(head);
            endLine(m_partial, onLine);
            m_partial.clear();
        }
        bytes = bytes.sliced(head.size() + 1);
    }
    m_partial.append(bytes);
    while (m_partial.size() > MaxLineLength) {
        onLine(QByteArrayView(m_partial).first(MaxLineLength));
        m_partial.remove(0, MaxLineLength);
        m_afterLongPiece = true;
    }
}

template <typename OnLine>
void ReplyLineSplitter::endLine(QByteArrayView line, OnLine &onLine)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (!(line.isEmpty() && m_afterLongPiece))
        onLine(line);
    m_afterLongPiece = false;
}
