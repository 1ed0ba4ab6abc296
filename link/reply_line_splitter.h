#pragma once
// Cuts the bytes a device sends into lines. A line ends with LF, and a CR just before the LF
// belongs to the line end; the bytes after the last line end wait for the rest of their line.
// No line passed on is longer than MaxLineLength: a longer one is passed on in pieces of that
// length, whether it arrives in one read or in many, so memory and the work of showing a line stay
// bounded; the line end that finally follows such a piece adds no empty line.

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
    template <typename OnLine>
    QByteArrayView passLongPieces(QByteArrayView line, OnLine &onLine);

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
    m_partial.remove(0, m_partial.size() - passLongPieces(m_partial, onLine).size());
}

// Passes on the leading pieces of MaxLineLength while more than that is left; returns the rest.
template <typename OnLine>
QByteArrayView ReplyLineSplitter::passLongPieces(QByteArrayView line, OnLine &onLine)
{
    while (line.size() > MaxLineLength) {
        onLine(line.first(MaxLineLength));
        line = line.sliced(MaxLineLength);
        m_afterLongPiece = true;
    }
    return line;
}

template <typename OnLine>
void ReplyLineSplitter::endLine(QByteArrayView line, OnLine &onLine)
{
    line = passLongPieces(line, onLine);
    if (line.endsWith('\r'))
        line.chop(1);
    if (!(line.isEmpty() && m_afterLongPiece))
        onLine(line);
    m_afterLongPiece = false;
}
