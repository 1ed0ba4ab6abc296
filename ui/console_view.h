#pragma once
// A read-only view of text lines, built for a console that a device may flood: appending costs
// next to nothing whatever the view holds, the oldest lines give way beyond a limit, and only
// the lines on screen are ever laid out. Lines wrap at the view's width (never a horizontal
// scroll bar); the vertical scroll bar shows only while the text is taller than the view. Text
// is shown as it is, one character for each character given, control characters as their
// visible symbols, and every line reads from the left edge whatever its script. The user can
// select text with the mouse or Ctrl+A and copy it with Ctrl+C.
// Accessibility clients read the same text (ConsoleViewAccessible) and are told what changed; the
// changed text is put together only while a client listens.
//
// A view resting on its newest line follows the lines as they come; one scrolled back stays on
// the lines it shows.

#include <QAbstractScrollArea>
#include <QStringList>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

class QTextLayout;
struct TimedLine;

class ConsoleView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ConsoleView(int lineLimit, QWidget *parent = nullptr);
    ~ConsoleView() override;

    // The line as shown: every control character but the tab replaced by its visible symbol
    // (U+2400 to U+2421), so a stray CR, zero byte or escape can neither break the line nor
    // upset what follows; the line and paragraph separators (U+2028, U+2029) by the symbol for
    // newline (U+2424), so that no line breaks in two and none poses as an echo; and every C1
    // control (U+0080 to U+009F, NEL and CSI among them) and every character that sets the
    // text's direction (embeddings, overrides, isolates and their ends, U+202A to U+202E and
    // U+2066 to U+2069) by a dotted square (U+2B1A), so that no text can end a line, reverse
    // itself or move the text beside it.
    static QString shownText(const QString &line);

    void appendLines(const QStringList &lines);
    // The same for the texts of timed lines (their times are not shown).
    void appendLines(const QList<TimedLine> &lines);
    void clear();

    int lineCount() const { return int(m_lines.size()); }
    // A line as shown; index 0 is the oldest kept.
    const QString &line(int index) const { return m_lines[size_t(index)].text; }
    // Every line followed by a line break, as shown.
    QString toPlainText() const;

    // The same text a piece at a time, in offsets into toPlainText(), for readers that ask for
    // parts of it (accessibility clients). None of these builds the whole text; each only walks
    // the lines.
    int characterCount() const;
    QString text(int start, int end) const;
    // Where the cursor (the moving end of the selection) is.
    int cursorOffset() const;
    // The selected text's start and end; both the cursor's offset when nothing is selected.
    std::pair<int, int> selectionOffsets() const;
    // Selects from anchor to cursor; equal offsets select nothing and only place the cursor.
    void selectOffsets(int anchor, int cursor);

    bool hasSelectedText() const { return m_anchor != m_cursor; }
    QString selectedText() const;
    void selectAll();
    void copy() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // A place in the text: a line, counted from the first line ever appended, and a character in
    // it. A line number past the last line stands for the end of the text.
    struct TextPosition {
        qint64 line = 0;
        int column = 0;
        friend auto operator<=>(const TextPosition &, const TextPosition &) = default;
    };
    struct Line {
        QString text;
        int rows = 0;  // rows it takes at the current width; 0 until laid out
    };

    template <typename Lines>
    void appendTexts(const Lines &lines);

    int rowsOf(const Line &line) const { return line.rows > 0 ? line.rows : 1; }
    int rowHeight() const;
    int textWidth() const;
    std::unique_ptr<QTextLayout> layOut(qsizetype index) const;
    int measure(qsizetype index);
    std::unique_ptr<QTextLayout> takeLayout(qsizetype index);
    int countRows(Line &line, const QTextLayout &layout);
    void forgetMeasurements();
    void relayOut();

    int viewRows() const;
    bool isAtBottom() const;
    void scrollToBottom();
    void updateScrollBar();
    void setScrollValue(int value);
    void scrollToRowValue(int value);

    QString textOfLines(qsizetype from, qsizetype to) const;
    int offsetOf(const TextPosition &position) const;
    TextPosition positionOf(int offset) const;
    // Tells accessibility clients that the text changed: removed (at the start) and the last
    // appendedLines lines added.
    void announceAppend(const QString &removed, qsizetype appendedLines);

    TextPosition positionAt(QPoint viewportPoint);
    TextPosition endOfText() const;
    void selectTo(const TextPosition &position);
    void copySelectionTo(int clipboardMode) const;

    const int m_lineLimit;
    std::deque<Line> m_lines;
    qint64 m_firstLineNumber = 0;  // of m_lines.front(), counted since the view was made
    qint64 m_totalRows = 0;        // rows of all lines, 1 for those not laid out yet
    // Lines measured since the last paint (by line number, as m_firstLineNumber counts) and their
    // layouts at the current width: the paint draws them without laying them out again.
    std::vector<std::pair<qint64, std::unique_ptr<QTextLayout>>> m_measuredLayouts;

    // What shows at the top: a line (index into m_lines) and how many of its rows are above.
    qsizetype m_topLine = 0;
    int m_topRow = 0;
    bool m_settingScrollValue = false;

    TextPosition m_anchor;
    TextPosition m_cursor;
    bool m_selecting = false;
};
