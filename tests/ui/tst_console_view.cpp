// The console's text area on its own: appending and the line limit, text shown literally,
// following the newest line or staying where the user scrolled, wrapping, selecting and copying,
// keyboard scrolling and a flood of lines.
//
// What the view holds is read through its lines. What it shows is read from what it paints: the
// view is rendered into a paint device that keeps the text it is given instead of drawing it, so
// the checks of scrolling need neither a particular font nor the view's selection.

#include "pointer.h"
#include "test_requirement.h"
#include "ui/console_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMap>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QScrollBar>
#include <QTest>
#include <QTextItem>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int Limit = 50;
constexpr QSize ViewSize{257, 190};
constexpr int KeyLines = 200;  // several pages whatever the font's size

// ---- What the view paints ----------------------------------------------------------------------

// Keeps every piece of text painted on it, where it was painted; draws nothing else.
class TextRecordingEngine : public QPaintEngine {
public:
    struct Piece {
        QPointF baseline;
        qreal width = 0;
        QString text;  // in the order the characters are stored
        bool rightToLeft = false;  // painted from the right: text's first character rightmost
    };
    QList<Piece> pieces;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        pieces.append({at, item.width(), item.text(), item.renderFlags().testFlag(QTextItem::RightToLeft)});
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawPath(const QPainterPath &) override {}
    Type type() const override { return User; }
};

class TextRecordingDevice : public QPaintDevice {
public:
    explicit TextRecordingDevice(QSize size)
        : m_size(size)
    {
    }
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<TextRecordingEngine::Piece> &pieces() const { return m_engine.pieces; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QSize m_size;
    mutable TextRecordingEngine m_engine;
};

// Text compared without its white space: wrapping may drop the spaces at a row's end, and a tab
// paints as a gap, not as text.
QString withoutSpace(QStringView text)
{
    QString kept;
    for (QChar c : text) {
        if (!c.isSpace())
            kept += c;
    }
    return kept;
}

// One painted row of text: a line's whole text or, for a wrapped line, a part of it.
struct PaintedRow {
    QString text;   // without white space
    qreal top = 0;  // the row's place in the viewport: from top to top + the font's line spacing
    int line = -1;  // the index (as for ConsoleView::line) of the line it belongs to
};

// The rows of text the view paints now, top to bottom, each matched to the line it shows.
class PaintedView {
public:
    explicit PaintedView(ConsoleView &view)
        : m_view(view)
        , m_rowHeight(view.fontMetrics().lineSpacing())
        , m_height(view.viewport()->height())
    {
        TextRecordingDevice device(view.viewport()->size());
        view.viewport()->render(&device);

        // A selection paints its part of a row once more over the row: the pieces of a row are
        // those on its baseline, each place counted once.
        QMap<qreal, QList<TextRecordingEngine::Piece>> byBaseline;
        for (const TextRecordingEngine::Piece &piece : device.pieces())
            byBaseline[piece.baseline.y()].append(piece);
        const qreal ascent = QFontMetricsF(view.font()).ascent();
        for (auto it = byBaseline.begin(); it != byBaseline.end(); ++it) {
            QList<TextRecordingEngine::Piece> pieces = it.value();
            std::stable_sort(pieces.begin(), pieces.end(),
                             [](const auto &a, const auto &b) { return a.baseline.x() < b.baseline.x(); });
            QString text;
            qreal coveredTo = -1e9;
            for (const TextRecordingEngine::Piece &piece : pieces) {
                if (piece.baseline.x() + 0.5 < coveredTo)
                    continue;
                text += piece.text;
                coveredTo = piece.baseline.x() + piece.width;
            }
            m_rows.append({withoutSpace(text), it.key() - ascent});
        }
        m_matched = matchRowsToLines();
    }

    // Every painted row belongs, in order, to the view's lines; false means the view paints
    // something it does not hold.
    bool matched() const { return m_matched; }
    const QList<PaintedRow> &rows() const { return m_rows; }

    bool isInView(const PaintedRow &row) const { return row.top < m_height && row.top + m_rowHeight > 0; }
    bool isWhollyInView(const PaintedRow &row) const { return row.top >= 0 && row.top + m_rowHeight <= m_height; }

    // The line of the first row that shows at least in part; -1 if none does.
    int topLine() const
    {
        for (const PaintedRow &row : m_rows) {
            if (isInView(row))
                return row.line;
        }
        return -1;
    }

    // The line of the lowest row that shows whole; -1 if none does.
    int bottomLine() const
    {
        for (auto row = m_rows.crbegin(); row != m_rows.crend(); ++row) {
            if (isWhollyInView(*row))
                return row->line;
        }
        return -1;
    }

    // A point in the given row of a line (0 for its first), at its start or past its end; outside
    // the view if that row is not shown.
    QPoint pointInRow(int line, int rowOfLine, bool atEnd) const
    {
        int seen = 0;
        for (const PaintedRow &row : m_rows) {
            if (row.line != line || seen++ != rowOfLine)
                continue;
            if (!isWhollyInView(row))
                break;
            return {atEnd ? m_view.viewport()->width() - 1 : 0, int(row.top + m_rowHeight / 2)};
        }
        return {-1, -1};
    }

    QString describe() const
    {
        QString text;
        for (const PaintedRow &row : m_rows)
            text += u"\n  line %1 at %2: %3"_s.arg(row.line).arg(row.top).arg(row.text.left(30));
        return text;
    }

private:
    // The first row painted may be any row of a line; from there the rows must spell the lines
    // out one after another. An empty line paints no text.
    bool matchRowsToLines()
    {
        if (m_rows.isEmpty())
            return true;
        const QString &first = m_rows.front().text;
        for (int line = 0; line < m_view.lineCount(); ++line) {
            const QString text = withoutSpace(m_view.line(line));
            for (qsizetype at = text.indexOf(first); at >= 0; at = text.indexOf(first, at + 1)) {
                if (matchRowsFrom(line, at))
                    return true;
            }
        }
        return false;
    }

    bool matchRowsFrom(int line, qsizetype at)
    {
        QString rest = withoutSpace(m_view.line(line)).sliced(at);
        for (PaintedRow &row : m_rows) {
            while (!row.text.isEmpty() && rest.isEmpty()) {
                if (++line >= m_view.lineCount())
                    return false;
                rest = withoutSpace(m_view.line(line));
            }
            if (!rest.startsWith(row.text))
                return false;
            rest.remove(0, row.text.size());
            row.line = line;
        }
        return true;
    }

    ConsoleView &m_view;
    const int m_rowHeight;
    const int m_height;
    QList<PaintedRow> m_rows;
    bool m_matched = false;
};

// The top row as the eye reads it, from the left edge, without white space: the pieces in the
// order of their places, the characters of one painted from the right taken from its end.
QString topRowAsSeen(ConsoleView &view)
{
    TextRecordingDevice device(view.viewport()->size());
    view.viewport()->render(&device);
    QList<TextRecordingEngine::Piece> pieces = device.pieces();
    if (pieces.isEmpty())
        return {};
    const qreal top = std::min_element(pieces.cbegin(), pieces.cend(), [](const auto &a, const auto &b) {
                          return a.baseline.y() < b.baseline.y();
                      })->baseline.y();
    pieces.removeIf([top](const auto &piece) { return piece.baseline.y() != top; });
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const auto &a, const auto &b) { return a.baseline.x() < b.baseline.x(); });
    QString seen;
    for (const TextRecordingEngine::Piece &piece : pieces) {
        QString text = piece.text;
        if (piece.rightToLeft)
            std::reverse(text.begin(), text.end());
        seen += text;
    }
    return withoutSpace(seen);
}

QString lineOrFault(ConsoleView &view, const PaintedView &painted, int line)
{
    if (!painted.matched())
        return u"(painted rows that are not the view's lines:%1)"_s.arg(painted.describe());
    if (line < 0)
        return u"(nothing shown)"_s;
    return view.line(line);
}

// The line shown (perhaps in part) at the top of the view.
QString lineAtTop(ConsoleView &view)
{
    const PaintedView painted(view);
    return lineOrFault(view, painted, painted.topLine());
}

// The line shown lowest in the view, its row whole.
QString lineAtBottom(ConsoleView &view)
{
    const PaintedView painted(view);
    return lineOrFault(view, painted, painted.bottomLine());
}

// ---- Driving the view --------------------------------------------------------------------------

bool showView(QWidget &widget, QSize size = ViewSize)
{
    widget.resize(size);
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

// Lets the view finish what it queued: the scroll bar shown or hidden (the scroll area does that
// queued), its range corrected once lines on screen were laid out for the first time. Settled
// when a round of posted events changes nothing that shows.
bool settle(ConsoleView &view)
{
    QScrollBar *bar = view.verticalScrollBar();
    const auto state = [&] {
        QStringList shown{u"%1 %2 %3 %4 %5"_s.arg(bar->maximum()).arg(bar->value()).arg(bar->isVisible())
                              .arg(view.viewport()->width()).arg(view.viewport()->height())};
        const PaintedView painted(view);
        for (const PaintedRow &row : painted.rows())
            shown.append(u"%1 %2"_s.arg(row.top).arg(row.text));
        return shown;
    };
    for (int round = 0; round < 10; ++round) {
        const QStringList before = state();
        QCoreApplication::sendPostedEvents();
        if (state() == before)
            return true;
    }
    return false;
}

QStringList numberedLines(int from, int count)
{
    QStringList lines;
    for (int i = from; i < from + count; ++i)
        lines.append(u"line "_s + QString::number(i));
    return lines;
}

// A line far wider than the view, so that it takes several rows.
QString longLine(const QString &start, int length = 400)
{
    QString line = start + u' ';
    while (line.size() < length)
        line += u"0123456789"_s;
    line.truncate(length);
    return line;
}

QString joinedWithBreaks(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + u'\n';
    return text;
}

QStringList allLines(const ConsoleView &view)
{
    QStringList lines;
    for (int i = 0; i < view.lineCount(); ++i)
        lines.append(view.line(i));
    return lines;
}

bool isFollowing(const ConsoleView &view)
{
    return view.verticalScrollBar()->value() == view.verticalScrollBar()->maximum();
}

void drag(ConsoleView &view, QPoint from, QPoint to)
{
    QWidget *area = view.viewport();
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    QTest::mouseMove(area, to);
    QTest::mouseRelease(area, Qt::LeftButton, {}, to);
}

// Moves the scroll bar as the user would, one row at a time, until `line` shows at the top.
// Returns, for each line that reached the top on the way, the scroll value at which it did:
// the rows above it.
QHash<QString, int> scrollDownUntilTop(ConsoleView &view, const QString &line)
{
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    settle(view);
    QHash<QString, int> rowsAbove;
    QString top = lineAtTop(view);
    rowsAbove.insert(top, 0);
    while (top != line && bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + 1);
        settle(view);
        top = lineAtTop(view);
        if (!rowsAbove.contains(top))
            rowsAbove.insert(top, bar->value());
    }
    return rowsAbove;
}

// The scroll bar and the text shown agree: moving the bar a row away and back shows the same
// line. Away means down where possible: rows above the top may be estimates that showing them
// corrects, which would rightly move what the old value stands for.
bool scrollBarMatchesText(ConsoleView &view)
{
    QScrollBar *bar = view.verticalScrollBar();
    const QString before = lineAtTop(view);
    const int value = bar->value();
    bar->setValue(value < bar->maximum() ? value + 1 : value - 1);
    settle(view);
    bar->setValue(value);
    settle(view);
    const QString after = lineAtTop(view);
    if (after != before)
        qWarning().noquote() << "top line" << before.left(20) << "became" << after.left(20) << "at value" << value;
    return after == before;
}

// Stands in for the console window: sees the keys the view leaves alone.
class KeyRecorder : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

enum class Gesture { Drag, ShiftClick };
enum class Side { Start, End };
enum class KeyEffect { PageUp, PageDown, ToTop, ToBottom };

// A row number that stands for the empty space below the text.
constexpr int BelowTheText = -1;

QPoint pointAt(ConsoleView &view, const PaintedView &painted, int line, int rowOfLine, Side side)
{
    if (line == BelowTheText)
        return {view.viewport()->width() - 1, view.viewport()->height() - 1};
    return painted.pointInRow(line, rowOfLine, side == Side::End);
}

} // namespace

Q_DECLARE_METATYPE(Gesture)
Q_DECLARE_METATYPE(Side)
Q_DECLARE_METATYPE(KeyEffect)

class ConsoleViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Appending and the line limit
    void appendKeepsTheNewestLinesInOrder_data();
    void appendKeepsTheNewestLinesInOrder();
    void clearEmptiesTheView();
    void floodKeepsExactlyTheNewestLines();

    // Text shown literally
    void textIsShownLiterally_data();
    void textIsShownLiterally();
    void linesReadFromTheLeft_data();
    void linesReadFromTheLeft();

    // Scrolling and wrapping
    void viewAtTheNewestLineFollows_data();
    void viewAtTheNewestLineFollows();
    void scrolledBackViewKeepsItsLines_data();
    void scrolledBackViewKeepsItsLines();
    void linesPaintTheirOwnTextAfterOthersGaveWay();
    void scrolledToTheBottomFollowsAgain_data();
    void scrolledToTheBottomFollowsAgain();
    void verticalScrollBarShowsOnlyWhenTextIsTaller();
    void longLinesWrapIntoRows();
    void resizingRewrapsLines();
    void resizedFollowingViewShowsTheNewestLine_data();
    void resizedFollowingViewShowsTheNewestLine();
    void resizedScrolledBackViewKeepsItsLines_data();
    void resizedScrolledBackViewKeepsItsLines();

    // Selecting and copying
    void mouseSelects_data();
    void mouseSelects();
    void doubleClickSelectsTheWholeLine_data();
    void doubleClickSelectsTheWholeLine();
    void selectAllAndCopy();
    void copyWithoutSelectionLeavesTheClipboard();
    void trimmingSelectedLines_data();
    void trimmingSelectedLines();

    // Keyboard
    void keysScroll_data();
    void keysScroll();
    void otherKeysReachTheParent_data();
    void otherKeysReachTheParent();
};

// ---- Appending and the line limit ------------------------------------------------------------

void ConsoleViewTest::appendKeepsTheNewestLinesInOrder_data()
{
    QTest::addColumn<QList<int>>("batches");

    QTest::newRow("under the limit") << QList<int>{10, 20};
    QTest::newRow("exactly the limit") << QList<int>{Limit};
    QTest::newRow("one over the limit") << QList<int>{Limit, 1};
    QTest::newRow("many small batches") << QList<int>(20, 7);
    QTest::newRow("one batch larger than the limit") << QList<int>{Limit * 2 + 20};
    QTest::newRow("a larger batch after some lines") << QList<int>{30, Limit + 7};
    QTest::newRow("single lines") << QList<int>(Limit + 3, 1);
}

void ConsoleViewTest::appendKeepsTheNewestLinesInOrder()
{
    QFETCH(const QList<int>, batches);

    ConsoleView view(Limit);
    QVERIFY(showView(view));
    int total = 0;
    for (int count : batches) {
        view.appendLines(numberedLines(total, count));
        total += count;
    }

    const int kept = std::min(total, Limit);
    const QStringList expected = numberedLines(total - kept, kept);
    QCOMPARE(view.lineCount(), kept);
    QCOMPARE(allLines(view), expected);
    QCOMPARE(view.toPlainText(), joinedWithBreaks(expected));
}

void ConsoleViewTest::clearEmptiesTheView()
{
    ConsoleView view(Limit);
    QVERIFY(showView(view));
    view.appendLines(numberedLines(0, 30));
    view.selectAll();
    QVERIFY(settle(view));
    QVERIFY(view.verticalScrollBar()->isVisible());

    view.clear();
    QVERIFY(settle(view));
    QCOMPARE(view.lineCount(), 0);
    QCOMPARE(view.toPlainText(), QString());
    QVERIFY(!view.hasSelectedText());
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);
    QVERIFY(!view.verticalScrollBar()->isVisible());
    QVERIFY(PaintedView(view).rows().isEmpty());

    // The view starts afresh: new lines are kept from the first one.
    view.appendLines(numberedLines(100, 3));
    QCOMPARE(allLines(view), numberedLines(100, 3));
    QCOMPARE(lineAtTop(view), u"line 100"_s);
}

void ConsoleViewTest::floodKeepsExactlyTheNewestLines()
{
    constexpr int BigLimit = 20000;
    constexpr int Batch = 1000;
    constexpr int Total = 100000;

    ConsoleView view(BigLimit);
    QVERIFY(showView(view));
    for (int from = 0; from < Total; from += Batch) {
        view.appendLines(numberedLines(from, Batch));
        QCoreApplication::sendPostedEvents();  // painted between batches, as a device's flood would be
    }
    QVERIFY(settle(view));

    QCOMPARE(view.lineCount(), BigLimit);
    QCOMPARE(allLines(view), numberedLines(Total - BigLimit, BigLimit));
    QVERIFY(isFollowing(view));
    QCOMPARE(lineAtBottom(view), u"line 99999"_s);
}

// ---- Text shown literally ----------------------------------------------------------------------

void ConsoleViewTest::textIsShownLiterally_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << u"AT+CSQ 12,0"_s << u"AT+CSQ 12,0"_s;
    QTest::newRow("markup stays text") << u"<b>x</b> &amp; <br>"_s << u"<b>x</b> &amp; <br>"_s;
    QTest::newRow("image tag stays text") << u"<img src=\"file:///etc/passwd\">"_s
                                          << u"<img src=\"file:///etc/passwd\">"_s;
    QTest::newRow("Latin-1") << u"caf\u00e9 \u00a3\u00b0 \u00ff\u00c4"_s << u"caf\u00e9 \u00a3\u00b0 \u00ff\u00c4"_s;
    QTest::newRow("tab stays") << u"a\tb"_s << u"a\tb"_s;
    QTest::newRow("carriage return") << u"OK\r"_s << u"OK\u240d"_s;
    QTest::newRow("line feed stays in its line") << u"a\nb"_s << u"a\u240ab"_s;
    QTest::newRow("zero") << QString(QChar(0)) + u"x"_s << u"\u2400x"_s;
    QTest::newRow("escape sequence") << u"\x1b[1mbold"_s << u"\u241b[1mbold"_s;
    QTest::newRow("delete") << u"a\x7f"_s << u"a\u2421"_s;

    QString everyControl;
    QString symbols;
    for (char16_t code = 0; code < 0x20; ++code) {
        if (code == u'\t')
            continue;
        everyControl += QChar(code);
        symbols += QChar(char16_t(0x2400 + code));
    }
    QTest::newRow("every control character") << everyControl << symbols;
    QString everyC1Control;
    for (char16_t code = 0x80; code <= 0x9F; ++code)
        everyC1Control += QChar(code);
    QTest::newRow("every C1 control") << everyC1Control << QString(everyC1Control.size(), QChar(u'\u2B1A'));
    QTest::newRow("line and paragraph separators") << u"a\u2028=>b\u2029c"_s << u"a\u2424=>b\u2424c"_s;
    QTest::newRow("around the C1 controls") << u"\u007E\u00A0\u00A9"_s << u"\u007E\u00A0\u00A9"_s;
    // The characters that set the direction of what follows them show as a dotted square.
    QTest::newRow("every direction control") << u"\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069"_s
                                             << QString(9, QChar(u'\u2B1A'));
    QTest::newRow("direction marks stay") << u"a\u200Eb\u200Fc\u061Cd"_s << u"a\u200Eb\u200Fc\u061Cd"_s;
    // Plain text is told apart several characters at a time: a character to show otherwise is
    // found at every place among them (two groups and the rest), next to the printable ones at
    // either end of the range.
    const QList<std::pair<QChar, QChar>> hidden{{QChar(0x1F), QChar(0x241F)}, {QChar(0x7F), QChar(0x2421)},
                                                {QChar(0x85), QChar(0x2B1A)}, {QChar(0x202E), QChar(0x2B1A)}};
    for (const auto &[character, symbol] : hidden) {
        for (int place = 0; place < 19; ++place) {
            QString given = u" ~ ~ ~ ~ ~ ~ ~ ~ ~ ~"_s.left(19);
            QString shown = given;
            given[place] = character;
            shown[place] = symbol;
            QTest::addRow("U+%04X at %d of 19", character.unicode(), place) << given << shown;
        }
    }
}

void ConsoleViewTest::textIsShownLiterally()
{
    QFETCH(const QString, given);
    QFETCH(const QString, shown);

    ConsoleView view(Limit);
    QVERIFY(showView(view));
    view.appendLines({given, u"next"_s});

    // One line for each line given, one character for each character.
    QCOMPARE(view.lineCount(), 2);
    QCOMPARE(view.line(0), shown);
    QCOMPARE(view.line(0).size(), given.size());
    QCOMPARE(view.toPlainText(), shown + u"\nnext\n"_s);
    // And painted so.
    const PaintedView painted(view);
    QString paintedText;
    for (const PaintedRow &row : painted.rows())
        paintedText += row.text;
    QCOMPARE(paintedText, withoutSpace(shown) + u"next"_s);
}

void ConsoleViewTest::linesReadFromTheLeft_data()
{
    QTest::addColumn<QString>("replyText");
    QTest::addColumn<QString>("seen");  // the row read from the left, right-to-left runs reversed

    // The reply's marker stays in front, and right-to-left script runs right to left behind it.
    QTest::newRow("Hebrew first") << u"\u05E9\u05DC\u05D5\u05DD hebrew first"_s
                                  << u"<=\u05DD\u05D5\u05DC\u05E9hebrewfirst"_s;
    QTest::newRow("Arabic first") << u"\u0645\u0631\u062D\u0628\u0627 arabic first"_s
                                  << u"<=\u0627\u0628\u062D\u0631\u0645arabicfirst"_s;
    QTest::newRow("Hebrew, digits") << u"\u05E9\u05DC\u05D5\u05DD 12"_s << u"<=12\u05DD\u05D5\u05DC\u05E9"_s;
    // Direction controls do nothing but show: no text turns round.
    QTest::newRow("right-to-left override") << u"\u202E50 :edokyeK"_s << u"<=\u2B1A50:edokyeK"_s;
    QTest::newRow("right-to-left override posing as a key echo") << u"\u202E50 :edokyeK>="_s
                                                                 << u"<=\u2B1A50:edokyeK>="_s;
    QTest::newRow("left-to-right override of Hebrew") << u"\u202D\u05E9\u05DC\u05D5\u05DD"_s
                                                      << u"<=\u2B1A\u05DD\u05D5\u05DC\u05E9"_s;
    QTest::newRow("override ended by PDF") << u"\u202Eabc\u202Cdef"_s << u"<=\u2B1Aabc\u2B1Adef"_s;
    QTest::newRow("PDF alone") << u"abc\u202Cdef"_s << u"<=abc\u2B1Adef"_s;
    QTest::newRow("right-to-left embedding") << u"\u202Babc def"_s << u"<=\u2B1Aabcdef"_s;
    QTest::newRow("right-to-left isolate") << u"\u2067abc def\u2069"_s << u"<=\u2B1Aabcdef\u2B1A"_s;
}

void ConsoleViewTest::linesReadFromTheLeft()
{
    QFETCH(const QString, replyText);
    QFETCH(const QString, seen);

    ConsoleView view(Limit);
    QVERIFY(showView(view));
    view.appendLines({u"<="_s + replyText});

    QCOMPARE(topRowAsSeen(view), seen);
}

// ---- Scrolling and wrapping --------------------------------------------------------------------

void ConsoleViewTest::viewAtTheNewestLineFollows_data()
{
    QTest::addColumn<int>("batch");
    QTest::addColumn<int>("batches");
    QTest::addColumn<bool>("wrapped");

    QTest::newRow("single lines") << 1 << 30 << false;
    QTest::newRow("batches, trimmed by the limit") << 17 << 8 << false;
    QTest::newRow("one batch larger than the limit") << Limit + 30 << 2 << false;
    QTest::newRow("wrapped lines") << 1 << 20 << true;
    QTest::newRow("wrapped lines, trimmed by the limit") << 9 << 10 << true;
}

void ConsoleViewTest::viewAtTheNewestLineFollows()
{
    QFETCH(const int, batch);
    QFETCH(const int, batches);
    QFETCH(const bool, wrapped);

    ConsoleView view(Limit);
    QVERIFY(showView(view));
    int total = 0;
    for (int b = 0; b < batches; ++b) {
        QStringList lines = numberedLines(total, batch);
        if (wrapped) {
            // Every other line wraps, the newest among them.
            for (int i = lines.size() - 1; i >= 0; i -= 2)
                lines[i] = longLine(lines[i], 150 + 50 * (i % 3));
        }
        view.appendLines(lines);
        total += batch;
        QVERIFY(settle(view));

        QVERIFY2(isFollowing(view), qPrintable(u"after line %1"_s.arg(total - 1)));
        QCOMPARE(lineAtBottom(view), lines.last());
    }
}

void ConsoleViewTest::scrolledBackViewKeepsItsLines_data()
{
    QTest::addColumn<int>("wrappedAbove");  // leading lines that take several rows
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("expectedTop");   // the line shown at the top afterwards

    // 40 lines, scrolled back so that line 10 is at the top.
    QTest::newRow("nothing trimmed") << 0 << 5 << 10;
    QTest::newRow("lines above trimmed") << 0 << 15 << 10;
    QTest::newRow("wrapped lines above trimmed") << 5 << 15 << 10;
    QTest::newRow("the top line trimmed") << 0 << 25 << 15;
    QTest::newRow("a batch larger than the limit") << 0 << Limit + 10 << 50;
}

void ConsoleViewTest::scrolledBackViewKeepsItsLines()
{
    QFETCH(const int, wrappedAbove);
    QFETCH(const int, appended);
    QFETCH(const int, expectedTop);

    constexpr int Initial = 40;
    auto lineText = [&](int n) {
        const QString start = u"line "_s + QString::number(n);
        return n < wrappedAbove ? longLine(start) : start;
    };
    QStringList lines;
    for (int n = 0; n < Initial; ++n)
        lines.append(lineText(n));

    ConsoleView view(Limit);
    QVERIFY(showView(view));
    view.appendLines(lines);
    QVERIFY(settle(view));
    const QHash<QString, int> rowsAbove = scrollDownUntilTop(view, lineText(10));
    QCOMPARE(lineAtTop(view), lineText(10));
    const int before = view.verticalScrollBar()->value();

    view.appendLines(numberedLines(Initial, appended));
    QVERIFY(settle(view));

    const int trimmed = std::max(0, Initial + appended - Limit);
    QCOMPARE(lineAtTop(view), lineText(expectedTop));
    QVERIFY(!isFollowing(view));
    // The view moved up by the rows that were trimmed above it, or to the top if its line went.
    const int expectedValue = expectedTop == 10 ? before - rowsAbove.value(lineText(trimmed)) : 0;
    QCOMPARE(view.verticalScrollBar()->value(), expectedValue);
    QVERIFY(scrollBarMatchesText(view));
}

// The lines that come into view are laid out as they come, and the paint draws those layouts: a
// line must paint its own text also when lines above gave way before the paint.
void ConsoleViewTest::linesPaintTheirOwnTextAfterOthersGaveWay()
{
    ConsoleView view(Limit);
    QVERIFY(showView(view));
    view.appendLines(numberedLines(0, Limit));
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(bar->maximum() - 1);
    view.appendLines(numberedLines(Limit, 2));

    const PaintedView painted(view);
    QVERIFY(painted.matched());
    QVERIFY(!isFollowing(view));
}

void ConsoleViewTest::scrolledToTheBottomFollowsAgain_data()
{
    QTest::addColumn<bool>("byKey");

    QTest::newRow("scroll bar moved to the bottom") << false;
    QTest::newRow("End key") << true;
}

void ConsoleViewTest::scrolledToTheBottomFollowsAgain()
{
    QFETCH(const bool, byKey);

    ConsoleView view(Limit);
    QVERIFY(showView(view));
    view.appendLines(numberedLines(0, 40));
    QVERIFY(settle(view));
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(bar->maximum() - 5);
    QVERIFY(settle(view));
    view.appendLines(numberedLines(40, 20));
    QVERIFY(settle(view));
    QVERIFY(!isFollowing(view));

    if (byKey)
        QTest::keyClick(&view, Qt::Key_End);
    else
        bar->setValue(bar->maximum());
    QVERIFY(settle(view));
    QCOMPARE(lineAtBottom(view), u"line 59"_s);

    view.appendLines(numberedLines(60, 3));
    QVERIFY(settle(view));
    QVERIFY(isFollowing(view));
    QCOMPARE(lineAtBottom(view), u"line 62"_s);
}

void ConsoleViewTest::verticalScrollBarShowsOnlyWhenTextIsTaller()
{
    ConsoleView view(Limit);
    QVERIFY(showView(view));
    QVERIFY(settle(view));
    QVERIFY(!view.verticalScrollBar()->isVisible());

    // Line by line: while the bar is hidden every line is on screen; once it shows, the first
    // line is not. It must show at some point, and never go away again.
    bool shown = false;
    for (int n = 0; n < 30; ++n) {
        view.appendLines(numberedLines(n, 1));
        QVERIFY(settle(view));
        const bool visible = view.verticalScrollBar()->isVisible();
        QVERIFY2(!shown || visible, qPrintable(u"hidden again at line %1"_s.arg(n)));
        shown = visible;
        if (visible) {
            QVERIFY(lineAtTop(view) != u"line 0"_s);
        } else {
            QCOMPARE(lineAtTop(view), u"line 0"_s);
            QCOMPARE(lineAtBottom(view), u"line "_s + QString::number(n));
        }
    }
    QVERIFY(shown);

    view.clear();
    QVERIFY(settle(view));
    QVERIFY(!view.verticalScrollBar()->isVisible());

    // One line can be taller than the view on its own.
    view.appendLines({longLine(u"tall"_s, 2000)});
    QVERIFY(settle(view));
    QVERIFY(view.verticalScrollBar()->isVisible());
    QVERIFY(!view.horizontalScrollBar()->isVisible());
}

void ConsoleViewTest::longLinesWrapIntoRows()
{
    ConsoleView view(Limit);
    QVERIFY(showView(view));
    const QString line = longLine(u"wide"_s);
    view.appendLines({line, u"after"_s});
    QVERIFY(settle(view));
    view.verticalScrollBar()->setValue(0);
    QVERIFY(settle(view));

    QVERIFY(!view.horizontalScrollBar()->isVisible());
    // The line takes several rows, none wider than the view, that together hold all of it.
    TextRecordingDevice device(view.viewport()->size());
    view.viewport()->render(&device);
    const PaintedView painted(view);
    QVERIFY2(painted.matched(), qPrintable(painted.describe()));
    QString rowsOfLine;
    int rows = 0;
    for (const PaintedRow &row : painted.rows()) {
        if (row.line == 0) {
            rowsOfLine += row.text;
            ++rows;
        }
    }
    QCOMPARE_GT(rows, 1);
    QCOMPARE(rowsOfLine, withoutSpace(line));
    for (const TextRecordingEngine::Piece &piece : device.pieces())
        QCOMPARE_LE(piece.baseline.x() + piece.width, qreal(view.viewport()->width()));

    // The vertical range counts rows: more of them than lines.
    QScrollBar *bar = view.verticalScrollBar();
    QCOMPARE_GT(bar->maximum() + bar->pageStep(), view.lineCount());
}

void ConsoleViewTest::resizingRewrapsLines()
{
    ConsoleView view(Limit);
    QVERIFY(showView(view));
    // One line, taller than the view at any width and on screen at every width, so that all its
    // rows count in the range (lines off screen count as estimates).
    view.appendLines({longLine(u"only"_s, 1500)});
    QVERIFY(settle(view));
    QScrollBar *bar = view.verticalScrollBar();
    const int wideRange = bar->maximum();

    view.resize(ViewSize.width() - 100, ViewSize.height());
    QVERIFY(settle(view));
    const int narrowRange = bar->maximum();
    QCOMPARE_GT(narrowRange, wideRange);
    QVERIFY(!view.horizontalScrollBar()->isVisible());

    view.resize(ViewSize);
    QVERIFY(settle(view));
    QCOMPARE_LT(bar->maximum(), narrowRange);
}

void ConsoleViewTest::resizedFollowingViewShowsTheNewestLine_data()
{
    QTest::addColumn<QSize>("newSize");

    QTest::newRow("narrower") << QSize(ViewSize.width() - 100, ViewSize.height());
    QTest::newRow("wider") << QSize(ViewSize.width() + 200, ViewSize.height());
    QTest::newRow("shorter") << QSize(ViewSize.width(), ViewSize.height() - 60);
    QTest::newRow("taller") << QSize(ViewSize.width(), ViewSize.height() + 150);
}

void ConsoleViewTest::resizedFollowingViewShowsTheNewestLine()
{
    QFETCH(const QSize, newSize);

    ConsoleView view(Limit);
    QVERIFY(showView(view));
    QStringList lines = numberedLines(0, 40);
    for (int i = 0; i < lines.size(); i += 3)
        lines[i] = longLine(lines[i], 200);
    lines.last() = longLine(u"newest"_s, 250);
    view.appendLines(lines);
    QVERIFY(settle(view));

    view.resize(newSize);
    QVERIFY(settle(view));
    QCOMPARE(view.size(), newSize);
    QVERIFY(isFollowing(view));
    QCOMPARE(lineAtBottom(view), lines.last());
    QVERIFY(!view.horizontalScrollBar()->isVisible());
}

void ConsoleViewTest::resizedScrolledBackViewKeepsItsLines_data()
{
    QTest::addColumn<QSize>("newSize");

    QTest::newRow("narrower") << QSize(ViewSize.width() - 100, ViewSize.height());
    QTest::newRow("wider") << QSize(ViewSize.width() + 200, ViewSize.height());
    QTest::newRow("taller") << QSize(ViewSize.width(), ViewSize.height() + 60);
}

void ConsoleViewTest::resizedScrolledBackViewKeepsItsLines()
{
    QFETCH(const QSize, newSize);

    ConsoleView view(Limit);
    QVERIFY(showView(view));
    // Wrapped lines above the place the user scrolled back to, and below it.
    QStringList lines = numberedLines(0, 40);
    for (int i = 0; i < lines.size(); i += 2)
        lines[i] = longLine(lines[i], 200);
    view.appendLines(lines);
    QVERIFY(settle(view));
    scrollDownUntilTop(view, lines[9]);
    QCOMPARE(lineAtTop(view), lines[9]);

    view.resize(newSize);
    QVERIFY(settle(view));
    QCOMPARE(lineAtTop(view), lines[9]);
    QVERIFY(!isFollowing(view));

    // The lines above were re-wrapped too; the scroll bar must still stand for the place shown,
    // or the next touch of it, or of PageUp, jumps somewhere else.
    QVERIFY(scrollBarMatchesText(view));
    const int value = view.verticalScrollBar()->value();
    QTest::keyClick(&view, Qt::Key_PageUp);
    QVERIFY(settle(view));
    const QString above = lineAtTop(view);
    const qsizetype aboveIndex = lines.indexOf(above);
    QVERIFY2(aboveIndex >= 0 && aboveIndex < 9,
             qPrintable(u"PageUp from line 9 (scroll value %1) went to %2"_s.arg(value).arg(above.left(7))));
}

// ---- Selecting and copying -------------------------------------------------------------------

void ConsoleViewTest::mouseSelects_data()
{
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<Side>("fromSide");
    QTest::addColumn<int>("toLine");
    QTest::addColumn<Side>("toSide");
    QTest::addColumn<QString>("expected");

    // Five short lines, "line 0" to "line 4", one a row, from the top of the view.
    QTest::newRow("drag over one line") << Gesture::Drag << 2 << Side::Start << 2 << Side::End << u"line 2"_s;
    QTest::newRow("drag back over one line") << Gesture::Drag << 2 << Side::End << 2 << Side::Start << u"line 2"_s;
    QTest::newRow("drag over two lines") << Gesture::Drag << 1 << Side::Start << 2 << Side::End
                                         << u"line 1\nline 2"_s;
    QTest::newRow("drag back over two lines") << Gesture::Drag << 3 << Side::End << 2 << Side::Start
                                              << u"line 2\nline 3"_s;
    QTest::newRow("drag to a line's start") << Gesture::Drag << 0 << Side::Start << 1 << Side::Start
                                            << u"line 0\n"_s;
    QTest::newRow("drag below the text") << Gesture::Drag << 3 << Side::Start << BelowTheText << Side::End
                                         << u"line 3\nline 4\n"_s;
    QTest::newRow("click without moving") << Gesture::Drag << 1 << Side::Start << 1 << Side::Start << QString();
    QTest::newRow("shift+click extends") << Gesture::ShiftClick << 1 << Side::Start << 3 << Side::End
                                         << u"line 1\nline 2\nline 3"_s;
    QTest::newRow("shift+click extends backwards") << Gesture::ShiftClick << 3 << Side::End << 0 << Side::Start
                                                   << u"line 0\nline 1\nline 2\nline 3"_s;
}

void ConsoleViewTest::mouseSelects()
{
    QFETCH(const Gesture, gesture);
    QFETCH(const int, fromLine);
    QFETCH(const Side, fromSide);
    QFETCH(const int, toLine);
    QFETCH(const Side, toSide);
    QFETCH(const QString, expected);

    ConsoleView view(Limit);
    QVERIFY(showView(view));
    view.appendLines(numberedLines(0, 5));
    QVERIFY(settle(view));
    QVERIFY(!view.verticalScrollBar()->isVisible());
    const PaintedView painted(view);
    QVERIFY2(painted.matched(), qPrintable(painted.describe()));

    const QPoint from = pointAt(view, painted, fromLine, 0, fromSide);
    const QPoint to = pointAt(view, painted, toLine, 0, toSide);
    if (gesture == Gesture::Drag) {
        drag(view, from, to);
    } else {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, from);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, to);
    }
    QCOMPARE(view.selectedText(), expected);
    QCOMPARE(view.hasSelectedText(), !expected.isEmpty());
}

void ConsoleViewTest::doubleClickSelectsTheWholeLine_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("rowOfLine");
    QTest::addColumn<Side>("side");

    // Line 0 is short, line 1 wraps over several rows, line 2 is the last.
    QTest::newRow("short line") << 0 << 0 << Side::Start;
    QTest::newRow("past a short line's end") << 0 << 0 << Side::End;
    QTest::newRow("first row of a wrapped line") << 1 << 0 << Side::Start;
    QTest::newRow("second row of a wrapped line") << 1 << 1 << Side::End;
}

void ConsoleViewTest::doubleClickSelectsTheWholeLine()
{
    QFETCH(const int, line);
    QFETCH(const int, rowOfLine);
    QFETCH(const Side, side);

    ConsoleView view(Limit);
    QVERIFY(showView(view));
    const QStringList lines{u"short"_s, longLine(u"wrapped"_s), u"last"_s};
    view.appendLines(lines);
    QVERIFY(settle(view));
    view.verticalScrollBar()->setValue(0);
    QVERIFY(settle(view));

    doubleClickWidget(view.viewport(), pointAt(view, PaintedView(view), line, rowOfLine, side));
    QCOMPARE(view.selectedText(), lines[line] + u'\n');

    // The last line too, wherever it shows.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QVERIFY(settle(view));
    doubleClickWidget(view.viewport(), pointAt(view, PaintedView(view), 2, 0, Side::Start));
    QCOMPARE(view.selectedText(), u"last\n"_s);
}

void ConsoleViewTest::selectAllAndCopy()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"probe"_s);
    KALVENTO_REQUIRE(clipboard->text() == u"probe"_s, u"this platform keeps no clipboard text"_s);

    ConsoleView view(Limit);
    QVERIFY(showView(view));
    view.appendLines({u"<b>x</b>"_s, u"caf\u00e9\r"_s, longLine(u"wrapped"_s)});
    view.appendLines(numberedLines(0, 30));

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(view.hasSelectedText());
    QCOMPARE(view.selectedText(), view.toPlainText());
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), view.toPlainText());
}

void ConsoleViewTest::copyWithoutSelectionLeavesTheClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"untouched"_s);
    KALVENTO_REQUIRE(clipboard->text() == u"untouched"_s, u"this platform keeps no clipboard text"_s);

    ConsoleView view(Limit);
    QVERIFY(showView(view));
    view.appendLines(numberedLines(0, 5));
    QVERIFY(settle(view));
    const PaintedView painted(view);
    QVERIFY2(painted.matched(), qPrintable(painted.describe()));

    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), u"untouched"_s);

    // A click without a drag selects nothing either.
    drag(view, pointAt(view, painted, 1, 0, Side::Start), pointAt(view, painted, 1, 0, Side::End));
    QVERIFY(view.hasSelectedText());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointAt(view, painted, 2, 0, Side::Start));
    QVERIFY(!view.hasSelectedText());
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), u"untouched"_s);

    // Nor after the view was emptied.
    view.selectAll();
    view.clear();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), u"untouched"_s);
}

void ConsoleViewTest::trimmingSelectedLines_data()
{
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<int>("toLine");
    QTest::addColumn<int>("appended");
    QTest::addColumn<QString>("expected");

    // The view holds "line 0" to "line 49" (the limit), scrolled to the top.
    QTest::newRow("kept lines stay selected") << 2 << 4 << 1 << u"line 2\nline 3\nline 4"_s;
    QTest::newRow("selection's start trimmed") << 2 << 6 << 4 << u"line 4\nline 5\nline 6"_s;
    QTest::newRow("all selected lines trimmed") << 1 << 3 << 10 << QString();
    QTest::newRow("everything trimmed at once") << 0 << 5 << Limit + 5 << QString();
}

void ConsoleViewTest::trimmingSelectedLines()
{
    QFETCH(const int, fromLine);
    QFETCH(const int, toLine);
    QFETCH(const int, appended);
    QFETCH(const QString, expected);

    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"untouched"_s);
    const bool haveClipboard = clipboard->text() == u"untouched"_s;

    ConsoleView view(Limit);
    QVERIFY(showView(view));
    view.appendLines(numberedLines(0, Limit));
    QVERIFY(settle(view));
    view.verticalScrollBar()->setValue(0);
    QVERIFY(settle(view));
    const PaintedView painted(view);
    drag(view, pointAt(view, painted, fromLine, 0, Side::Start), pointAt(view, painted, toLine, 0, Side::End));
    QCOMPARE(view.selectedText(), numberedLines(fromLine, toLine - fromLine + 1).join(u'\n'));

    view.appendLines(numberedLines(Limit, appended));
    QCOMPARE(view.selectedText(), expected);

    // Copying takes what is left of the selection, and leaves the clipboard alone if nothing is.
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    if (haveClipboard)
        QCOMPARE(clipboard->text(), expected.isEmpty() ? u"untouched"_s : expected);
    QCOMPARE(view.hasSelectedText(), !expected.isEmpty());
}

// ---- Keyboard --------------------------------------------------------------------------------

void ConsoleViewTest::keysScroll_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<KeyEffect>("effect");

    QTest::newRow("PageUp") << Qt::Key_PageUp << KeyEffect::PageUp;
    QTest::newRow("PageDown") << Qt::Key_PageDown << KeyEffect::PageDown;
    QTest::newRow("Home") << Qt::Key_Home << KeyEffect::ToTop;
    QTest::newRow("End") << Qt::Key_End << KeyEffect::ToBottom;
}

void ConsoleViewTest::keysScroll()
{
    QFETCH(const Qt::Key, key);
    QFETCH(const KeyEffect, effect);

    KeyRecorder parent;
    auto *view = new ConsoleView(KeyLines, &parent);
    view->resize(ViewSize);
    QVERIFY(showView(parent));
    view->appendLines(numberedLines(0, KeyLines));
    QVERIFY(settle(*view));

    // Somewhere in the middle, a page or more away from either end.
    QScrollBar *bar = view->verticalScrollBar();
    const int page = bar->pageStep();
    QCOMPARE_GE(bar->maximum(), 2 * page + 2);
    const int middle = bar->maximum() / 2;
    bar->setValue(middle);
    QVERIFY(settle(*view));
    QCOMPARE(lineAtTop(*view), view->line(middle));  // one row a line: the value counts lines

    QTest::keyClick(view, key);
    QVERIFY(settle(*view));
    switch (effect) {
    case KeyEffect::PageUp:
        QCOMPARE(bar->value(), middle - page);
        break;
    case KeyEffect::PageDown:
        QCOMPARE(bar->value(), middle + page);
        break;
    case KeyEffect::ToTop:
        QCOMPARE(bar->value(), 0);
        break;
    case KeyEffect::ToBottom:
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(lineAtBottom(*view), u"line "_s + QString::number(KeyLines - 1));
        break;
    }
    QCOMPARE(lineAtTop(*view), view->line(bar->value()));
    QVERIFY2(parent.keys.isEmpty(), "a scrolling key reached the parent");
}

void ConsoleViewTest::otherKeysReachTheParent_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("letter") << Qt::Key_X << Qt::KeyboardModifiers();
    QTest::newRow("Escape") << Qt::Key_Escape << Qt::KeyboardModifiers();
    QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers();
    QTest::newRow("F5") << Qt::Key_F5 << Qt::KeyboardModifiers();
    QTest::newRow("Left") << Qt::Key_Left << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+F") << Qt::Key_F << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void ConsoleViewTest::otherKeysReachTheParent()
{
    QFETCH(const Qt::Key, key);
    QFETCH(const Qt::KeyboardModifiers, modifiers);

    KeyRecorder parent;
    auto *view = new ConsoleView(KeyLines, &parent);
    view->resize(ViewSize);
    QVERIFY(showView(parent));
    view->appendLines(numberedLines(0, KeyLines));
    QVERIFY(settle(*view));
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QVERIFY(settle(*view));
    const int value = bar->value();
    const QString text = view->toPlainText();

    QTest::keyClick(view, key, modifiers);
    QVERIFY(settle(*view));
    QVERIFY2(parent.keys.contains(key), "the key did not reach the parent");
    QCOMPARE(bar->value(), value);
    QCOMPARE(view->toPlainText(), text);
}

QTEST_MAIN(ConsoleViewTest)
#include "tst_console_view.moc"
