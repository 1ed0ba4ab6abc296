#include "ui/console_view.h"

#include "link/timed_line.h"
#include "ui/accessible_factory.h"
#include "ui/console_view_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Space between the text and the view's edges.
constexpr int Margin = 4;

// The C0 controls but the tab, and DEL: each has its control picture.
bool isControl(QChar c)
{
    return (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F;
}

// The C1 controls (U+0080 to U+009F: NEL, CSI among them), which a terminal acts on like the C0
// ones, and have no control pictures.
bool isC1Control(QChar c)
{
    return c.unicode() >= 0x80 && c.unicode() <= 0x9F;
}

// The line and paragraph separators (U+2028, U+2029): text layouts, and many line readers, end
// a line at them.
bool isSeparator(QChar c)
{
    return c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

// The characters that set the direction of the text after them: the embeddings and overrides
// (U+202A to U+202E, their end among them) and the isolates (U+2066 to U+2069). Acting, they
// would let a device's text reverse itself or move what stands beside it.
bool isDirectionControl(QChar c)
{
    const char16_t code = c.unicode();
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// Printable ASCII alone (U+0020 to U+007E), what nearly every line holds, shows as it is. Eight
// characters at a time in one vector register (the compiler's vector types, on any processor): a
// character below U+0020 wraps round when U+0020 is taken away, so one unsigned comparison finds
// those and the ones above U+007E alike.
bool isPrintableAscii(QStringView text)
{
    using Characters = unsigned short __attribute__((vector_size(16)));
    using Outside = short __attribute__((vector_size(16)));  // what comparing Characters gives
    constexpr qsizetype width = sizeof(Characters) / sizeof(char16_t);
    Outside outside = {};
    qsizetype i = 0;
    for (; i + width <= text.size(); i += width) {
        Characters characters;
        std::memcpy(&characters, text.utf16() + i, sizeof characters);
        outside |= characters - u' ' > u'~' - u' ';
    }
    quint64 halves[2];
    std::memcpy(halves, &outside, sizeof halves);
    bool printable = (halves[0] | halves[1]) == 0;
    for (; i < text.size(); ++i)
        printable &= char16_t(text[i].unicode() - u' ') <= u'~' - u' ';
    return printable;
}

bool isShownAsSymbol(QChar c)
{
    return isControl(c) || isC1Control(c) || isSeparator(c) || isDirectionControl(c);
}

const QString &textOf(const QString &line)
{
    return line;
}

const QString &textOf(const TimedLine &line)
{
    return line.text;
}

QChar symbolFor(QChar c)
{
    if (isSeparator(c))
        return QChar(u'\u2424');  // the symbol for newline
    if (isDirectionControl(c) || isC1Control(c))
        return QChar(u'\u2B1A');  // dotted square: there are no control pictures for these
    return QChar(c.unicode() == 0x7F ? 0x2421 : 0x2400 + c.unicode());
}

} // namespace

QString ConsoleView::shownText(const QString &line)
{
    // Most lines hold no control character: they are shown as they are, without a copy.
    if (isPrintableAscii(line) || std::none_of(line.begin(), line.end(), isShownAsSymbol))
        return line;
    QString shown = line;
    for (QChar &c : shown) {
        if (isShownAsSymbol(c))
            c = symbolFor(c);
    }
    return shown;
}

ConsoleView::ConsoleView(int lineLimit, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_lineLimit(lineLimit)
{
    // Before anything asks for the view's accessible interface.
    QAccessible::installFactory(&accessibleFactory<ConsoleView, ConsoleViewAccessible>);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    updateScrollBar();
}

ConsoleView::~ConsoleView() = default;

void ConsoleView::appendLines(const QStringList &lines)
{
    appendTexts(lines);
}

// A flood's lines come straight from the reader, without a list of their texts made for them.
void ConsoleView::appendLines(const QList<TimedLine> &lines)
{
    appendTexts(lines);
}

template <typename Lines>
void ConsoleView::appendTexts(const Lines &lines)
{
    if (lines.isEmpty())
        return;
    // Only for an accessibility client is the changed text put together.
    const bool announce = QAccessible::isActive();
    const bool following = isAtBottom();
    int value = verticalScrollBar()->value();
    const qsizetype linesBefore = lineCount();
    QString removed;

    for (const auto &line : lines)
        m_lines.push_back({shownText(textOf(line)), 0});
    m_totalRows += lines.size();

    const qsizetype excess = qsizetype(m_lines.size()) - m_lineLimit;
    if (excess > 0) {
        if (announce)
            removed = textOfLines(0, std::min(excess, linesBefore));
        qint64 removedRows = 0;
        for (qsizetype i = 0; i < excess; ++i)
            removedRows += rowsOf(m_lines[size_t(i)]);
        m_lines.erase(m_lines.begin(), m_lines.begin() + excess);
        m_firstLineNumber += excess;
        m_totalRows -= removedRows;
        // What was selected of the lines that went is no longer there to copy.
        const TextPosition firstKept{m_firstLineNumber, 0};
        m_anchor = std::max(m_anchor, firstKept);
        m_cursor = std::max(m_cursor, firstKept);
        // A view scrolled back keeps showing its lines for as long as they are kept.
        if (m_topLine >= excess) {
            m_topLine -= excess;
            value -= int(removedRows);
        } else {
            m_topLine = 0;
            m_topRow = 0;
            value = 0;
        }
    }

    if (following) {
        scrollToBottom();
    } else {
        updateScrollBar();
        setScrollValue(value);
    }
    viewport()->update();
    if (announce)
        announceAppend(removed, std::min<qsizetype>(lines.size(), lineCount()));
}

void ConsoleView::clear()
{
    const QString removed = QAccessible::isActive() ? toPlainText() : QString();
    m_firstLineNumber += qint64(m_lines.size());
    m_lines.clear();
    m_totalRows = 0;
    m_topLine = 0;
    m_topRow = 0;
    m_anchor = m_cursor = endOfText();
    updateScrollBar();
    setScrollValue(0);
    viewport()->update();
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, 0, removed);
        QAccessible::updateAccessibility(&event);
    }
}

void ConsoleView::announceAppend(const QString &removed, qsizetype appendedLines)
{
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, 0, removed);
        QAccessible::updateAccessibility(&event);
    }
    const QString appended = textOfLines(lineCount() - appendedLines, lineCount());
    QAccessibleTextInsertEvent event(this, characterCount() - int(appended.size()), appended);
    QAccessible::updateAccessibility(&event);
}

QString ConsoleView::toPlainText() const
{
    return textOfLines(0, lineCount());
}

// The lines from index from up to to, each followed by a line break.
QString ConsoleView::textOfLines(qsizetype from, qsizetype to) const
{
    QString text;
    for (qsizetype index = from; index < to; ++index)
        text += m_lines[size_t(index)].text + u'\n';
    return text;
}

int ConsoleView::characterCount() const
{
    qsizetype count = 0;
    for (const Line &line : m_lines)
        count += line.text.size() + 1;
    return int(count);
}

QString ConsoleView::text(int start, int end) const
{
    QString piece;
    start = std::max(start, 0);
    if (end <= start)
        return piece;
    qsizetype lineStart = 0;
    for (const Line &line : m_lines) {
        if (lineStart >= end)
            break;
        const qsizetype lineEnd = lineStart + line.text.size() + 1;  // after its break
        if (lineEnd > start) {
            const qsizetype from = std::max<qsizetype>(start - lineStart, 0);
            const qsizetype to = std::min<qsizetype>(end, lineEnd) - lineStart;
            piece += QStringView(line.text).mid(from, to - from);
            if (to > line.text.size())
                piece += u'\n';
        }
        lineStart = lineEnd;
    }
    return piece;
}

int ConsoleView::cursorOffset() const
{
    return offsetOf(m_cursor);
}

std::pair<int, int> ConsoleView::selectionOffsets() const
{
    return {offsetOf(std::min(m_anchor, m_cursor)), offsetOf(std::max(m_anchor, m_cursor))};
}

void ConsoleView::selectOffsets(int anchor, int cursor)
{
    m_anchor = positionOf(anchor);
    m_cursor = positionOf(cursor);
    viewport()->update();
}

int ConsoleView::offsetOf(const TextPosition &position) const
{
    if (position.line < m_firstLineNumber)
        return 0;
    const qint64 index = position.line - m_firstLineNumber;
    qsizetype offset = 0;
    for (qsizetype i = 0; i < lineCount(); ++i) {
        const QString &text = m_lines[size_t(i)].text;
        if (i == index)
            return int(offset + std::min<qsizetype>(position.column, text.size()));
        offset += text.size() + 1;
    }
    return int(offset);
}

ConsoleView::TextPosition ConsoleView::positionOf(int offset) const
{
    qsizetype left = std::max(offset, 0);
    for (qsizetype index = 0; index < lineCount(); ++index) {
        const qsizetype size = m_lines[size_t(index)].text.size();
        if (left <= size)
            return {m_firstLineNumber + index, int(left)};
        left -= size + 1;
    }
    return endOfText();
}

QString ConsoleView::selectedText() const
{
    TextPosition start = std::min(m_anchor, m_cursor);
    const TextPosition end = std::max(m_anchor, m_cursor);
    if (start.line < m_firstLineNumber)
        start = {m_firstLineNumber, 0};
    QString text;
    for (qint64 number = start.line; number <= end.line && number - m_firstLineNumber < lineCount(); ++number) {
        const QString &line = m_lines[size_t(number - m_firstLineNumber)].text;
        const int from = number == start.line ? std::min(start.column, int(line.size())) : 0;
        const int to = number == end.line ? std::min(end.column, int(line.size())) : int(line.size());
        text += QStringView(line).mid(from, std::max(0, to - from));
        if (number < end.line)
            text += u'\n';
    }
    return text;
}

void ConsoleView::selectAll()
{
    m_anchor = {m_firstLineNumber, 0};
    m_cursor = endOfText();
    copySelectionTo(QClipboard::Selection);
    viewport()->update();
}

void ConsoleView::copy() const
{
    if (hasSelectedText())
        copySelectionTo(QClipboard::Clipboard);
}

void ConsoleView::copySelectionTo(int clipboardMode) const
{
    const auto mode = QClipboard::Mode(clipboardMode);
    if (mode == QClipboard::Selection && !QGuiApplication::clipboard()->supportsSelection())
        return;
    QGuiApplication::clipboard()->setText(selectedText(), mode);
}

int ConsoleView::rowHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int ConsoleView::textWidth() const
{
    return std::max(1, viewport()->width() - 2 * Margin);
}

std::unique_ptr<QTextLayout> ConsoleView::layOut(qsizetype index) const
{
    auto layout = std::make_unique<QTextLayout>(m_lines[size_t(index)].text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Every line reads from the left, whatever script its text begins with: the "<=" or "=>"
    // that starts it stays in front. (Left to choose, a line whose text begins right to left would
    // be laid out from the right, its start moved to the end.)
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    const int height = rowHeight();
    layout->beginLayout();
    for (int row = 0;; ++row) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(textWidth());
        line.setPosition(QPointF(0, row * height));
    }
    layout->endLayout();
    return layout;
}

// Lays the line out once for the current width and keeps how many rows it takes, and the layout
// for the next paint, which draws the lines just measured (those that came into view).
int ConsoleView::measure(qsizetype index)
{
    Line &line = m_lines[size_t(index)];
    if (line.rows == 0) {
        std::unique_ptr<QTextLayout> layout = layOut(index);
        countRows(line, *layout);
        m_measuredLayouts.emplace_back(m_firstLineNumber + index, std::move(layout));
    }
    return line.rows;
}

// The line's layout: the one measure() made since the last paint, or a new one.
std::unique_ptr<QTextLayout> ConsoleView::takeLayout(qsizetype index)
{
    const qint64 number = m_firstLineNumber + index;
    const auto measured = std::find_if(m_measuredLayouts.begin(), m_measuredLayouts.end(),
                                       [number](const auto &kept) { return kept.first == number; });
    if (measured == m_measuredLayouts.end())
        return layOut(index);
    return std::move(measured->second);
}

int ConsoleView::countRows(Line &line, const QTextLayout &layout)
{
    // Until now the line counted as one row in the total.
    if (line.rows == 0) {
        line.rows = std::max(1, layout.lineCount());
        m_totalRows += line.rows - 1;
    }
    return line.rows;
}

void ConsoleView::forgetMeasurements()
{
    m_measuredLayouts.clear();
    for (Line &line : m_lines)
        line.rows = 0;
    m_totalRows = qint64(m_lines.size());
    m_topRow = 0;
}

int ConsoleView::viewRows() const
{
    return std::max(1, (viewport()->height() - 2 * Margin) / rowHeight());
}

bool ConsoleView::isAtBottom() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

// Shows the newest lines: the last row of the last line at the bottom of the view. Only the lines
// that come into view are laid out.
void ConsoleView::scrollToBottom()
{
    // Only the lines in view now are of use to the paint.
    m_measuredLayouts.clear();
    m_topLine = 0;
    m_topRow = 0;
    int rowsLeft = viewRows();
    for (qsizetype index = lineCount() - 1; index >= 0; --index) {
        const int rows = measure(index);
        if (rows >= rowsLeft) {
            m_topLine = index;
            m_topRow = rows - rowsLeft;
            break;
        }
        rowsLeft -= rows;
    }
    updateScrollBar();
    setScrollValue(verticalScrollBar()->maximum());
}

void ConsoleView::updateScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    const bool wasSetting = std::exchange(m_settingScrollValue, true);
    bar->setRange(0, int(std::max<qint64>(0, m_totalRows - viewRows())));
    bar->setPageStep(viewRows());
    bar->setSingleStep(1);
    m_settingScrollValue = wasSetting;
}

// Moves the scroll bar to the place the view already shows.
void ConsoleView::setScrollValue(int value)
{
    const bool wasSetting = std::exchange(m_settingScrollValue, true);
    verticalScrollBar()->setValue(value);
    m_settingScrollValue = wasSetting;
}

// Shows the place the scroll bar was moved to, counted in rows from the first line.
void ConsoleView::scrollToRowValue(int value)
{
    if (value >= verticalScrollBar()->maximum()) {
        scrollToBottom();
        return;
    }
    qint64 rowsAbove = 0;
    m_topLine = 0;
    m_topRow = 0;
    for (qsizetype index = 0; index < lineCount(); ++index) {
        const int rows = rowsOf(m_lines[size_t(index)]);
        if (rowsAbove + rows > value) {
            m_topLine = index;
            m_topRow = int(value - rowsAbove);
            break;
        }
        rowsAbove += rows;
    }
}

void ConsoleView::scrollContentsBy(int, int)
{
    if (m_settingScrollValue)
        return;
    scrollToRowValue(verticalScrollBar()->value());
    viewport()->update();
}

void ConsoleView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    painter.setPen(palette().text().color());

    const TextPosition start = std::min(m_anchor, m_cursor);
    const TextPosition end = std::max(m_anchor, m_cursor);
    QTextCharFormat selectedFormat;
    selectedFormat.setBackground(palette().highlight());
    selectedFormat.setForeground(palette().highlightedText());

    const qint64 rowsBefore = m_totalRows;
    const int height = rowHeight();
    int y = Margin - m_topRow * height;
    for (qsizetype index = m_topLine; index < lineCount() && y < viewport()->height(); ++index) {
        const std::unique_ptr<QTextLayout> layout = takeLayout(index);
        Line &line = m_lines[size_t(index)];
        const int rows = countRows(line, *layout);

        QList<QTextLayout::FormatRange> selection;
        const qint64 number = m_firstLineNumber + index;
        if (start.line <= number && number <= end.line && start != end) {
            const int from = number == start.line ? start.column : 0;
            const int to = number == end.line ? end.column : int(line.text.size()) + 1;
            selection.append({from, to - from, selectedFormat});
        }
        layout->draw(&painter, QPointF(Margin, y), selection);
        y += rows * height;
    }
    m_measuredLayouts.clear();
    // Lines laid out for the first time may take more rows than were counted for them.
    if (m_totalRows != rowsBefore)
        QMetaObject::invokeMethod(this, &ConsoleView::updateScrollBar, Qt::QueuedConnection);
}

void ConsoleView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayOut();
}

void ConsoleView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        relayOut();
}

// The rows of every line change with the width or the font: a following view goes on showing
// the newest line, one scrolled back keeps its top line.
void ConsoleView::relayOut()
{
    const bool following = isAtBottom();
    forgetMeasurements();
    if (following) {
        scrollToBottom();
    } else {
        updateScrollBar();
        setScrollValue(int(m_topLine));  // every line above counts one row until laid out again
    }
}

ConsoleView::TextPosition ConsoleView::endOfText() const
{
    return {m_firstLineNumber + lineCount(), 0};
}

ConsoleView::TextPosition ConsoleView::positionAt(QPoint point)
{
    const int height = rowHeight();
    int y = Margin - m_topRow * height;
    if (point.y() < y)
        return {m_firstLineNumber + m_topLine, 0};
    for (qsizetype index = m_topLine; index < lineCount(); ++index) {
        const std::unique_ptr<QTextLayout> layout = layOut(index);
        const int rows = std::max(1, layout->lineCount());
        if (point.y() < y + rows * height) {
            const QTextLine row = layout->lineAt(std::clamp((point.y() - y) / height, 0, rows - 1));
            return {m_firstLineNumber + index, row.xToCursor(point.x() - Margin)};
        }
        y += rows * height;
    }
    return endOfText();
}

void ConsoleView::selectTo(const TextPosition &position)
{
    if (position == m_cursor)
        return;
    m_cursor = position;
    viewport()->update();
}

void ConsoleView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const TextPosition position = positionAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = position;
    m_cursor = position;
    m_selecting = true;
    viewport()->update();
}

void ConsoleView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting)
        return;
    // Dragging past an edge scrolls the text along, a row for each move.
    const QPoint point = event->position().toPoint();
    QScrollBar *bar = verticalScrollBar();
    if (point.y() < 0)
        bar->setValue(bar->value() - 1);
    else if (point.y() > viewport()->height())
        bar->setValue(bar->value() + 1);
    selectTo(positionAt(point));
}

void ConsoleView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selecting)
        return;
    m_selecting = false;
    if (hasSelectedText())
        copySelectionTo(QClipboard::Selection);
}

void ConsoleView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click takes the whole line: a console's unit is the line.
    if (event->button() != Qt::LeftButton)
        return;
    const TextPosition position = positionAt(event->position().toPoint());
    if (position.line - m_firstLineNumber >= lineCount())
        return;
    m_anchor = {position.line, 0};
    m_cursor = {position.line + 1, 0};
    copySelectionTo(QClipboard::Selection);
    viewport()->update();
}

void ConsoleView::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    if (event == QKeySequence::SelectAll)
        selectAll();
    else if (event == QKeySequence::Copy)
        copy();
    else if (event->key() == Qt::Key_PageUp)
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    else if (event->key() == Qt::Key_PageDown)
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    else if (event->key() == Qt::Key_Up)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (event->key() == Qt::Key_Down)
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (event == QKeySequence::MoveToStartOfDocument || event->key() == Qt::Key_Home)
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (event == QKeySequence::MoveToEndOfDocument || event->key() == Qt::Key_End)
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    else
        event->ignore();
}

void ConsoleView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(u"Copy"_s, this, &ConsoleView::copy);
    copyAction->setEnabled(hasSelectedText());
    menu.addAction(u"Select All"_s, this, &ConsoleView::selectAll);
    menu.exec(event->globalPos());
}

#include "moc_console_view.cpp"
