// What screen readers and AT-SPI tools get through Qt's accessibility interfaces: every key area a
// button named by its legend whose press action clicks it, and the console's text readable a piece
// at a time as the console shows it.

#include "marker_key.h"
#include "program_fixture.h"
#include "pty_device.h"
#include "test_main.h"
#include "ui/console_view.h"
#include "ui/cool_button.h"
#include "ui/form1.h"
#include "ui/form2.h"

#include <QAccessible>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

// Areas are numbered from 1 and CoolButtons from 0, so area 13 is CoolButtons[12].
QAccessibleInterface *keyArea(int number)
{
    return QAccessible::queryAccessibleInterface(Form1->CoolButtons[number - 1]);
}

QAccessibleInterface *consoleText()
{
    return QAccessible::queryAccessibleInterface(Form2->RichEdit1);
}

// A piece of the text as textAtOffset gives it, with where it starts and ends.
struct TextPiece {
    QString text;
    // Start and end stay -1 if textAtOffset does not set them, and a comparison then shows it.
    int start = -1;
    int end = -1;
    friend bool operator==(const TextPiece &, const TextPiece &) = default;
};

// Gathers the text and textAtOffset's two out-parameters, so a whole piece is checked in one
// QCOMPARE.
TextPiece textAt(QAccessibleTextInterface *text, int offset, QAccessible::TextBoundaryType boundary)
{
    TextPiece piece;
    piece.text = text->textAtOffset(offset, boundary, &piece.start, &piece.end);
    return piece;
}

} // namespace

namespace QTest {
// Lets QTest print a TextPiece that fails a comparison as its quoted text and its half-open range.
template <>
char *toString(const TextPiece &piece)
{
    return toString(u"\"%1\" [%2, %3)"_s.arg(piece.text).arg(piece.start).arg(piece.end));
}
} // namespace QTest

class AccessibilityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void keyAreaIsAButtonNamedByItsLegend_data();
    void keyAreaIsAButtonNamedByItsLegend();
    void pressActionDoesWhatAClickDoes_data();
    void pressActionDoesWhatAClickDoes();

    void consoleIsReadOnlyText();
    void consoleTextReadsAsTheConsoleShowsIt();
    void consoleTextInPieces_data();
    void consoleTextInPieces();
    void consoleSelectionIsTheViews();

private:
    // Shows the console with a key's echo and a device line holding an escape.
    void fillConsole();

    PtyDevice m_device;
};

void AccessibilityTest::init()
{
    QVERIFY(m_device.isValid());
    // The settings name the pseudo-terminal as device 1 before the forms are made, which is where
    // the forms find the port.
    writeSettings(devicesSection({{1, m_device.portPath()}}));
    createForms();
    Form1->show();
}

void AccessibilityTest::cleanup()
{
    destroyForms();
    removeSettings();
}

void AccessibilityTest::keyAreaIsAButtonNamedByItsLegend_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<QString>("legend");
    QTest::addColumn<QString>("description");
    // A description is the key's name for scripts, an em dash, and the keyboard keys that press
    // it.
    QTest::newRow("OK") << 13 << u"OK"_s << u"KEY_OK \u2014 Return or Enter"_s;
    QTest::newRow("digit 1") << 1 << u"1"_s << u"KEY_1 \u2014 1"_s;
    QTest::newRow("power") << 30 << u"Power"_s << u"KEY_POWER \u2014 Ctrl+P"_s;
    // A key that sends nothing is still a button with a name, a description and a press action.
    QTest::newRow("TV/SAT, which sends nothing") << 29 << u"TV/SAT"_s << u"KEY_TV \u2014 T"_s;
}

void AccessibilityTest::keyAreaIsAButtonNamedByItsLegend()
{
    QFETCH(int, area);
    QFETCH(QString, legend);
    QFETCH(QString, description);

    QAccessibleInterface *key = keyArea(area);

    QVERIFY(key);
    QCOMPARE(key->role(), QAccessible::Button);
    QCOMPARE(key->text(QAccessible::Name), legend);
    // Described by the key's name for scripts and the keyboard keys that press it.
    QCOMPARE(key->text(QAccessible::Description), description);
    QVERIFY(key->actionInterface());
    QVERIFY(key->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

void AccessibilityTest::pressActionDoesWhatAClickDoes_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<QByteArray>("frame");
    // Code 0 is built with an explicit length so that the zero byte stays in the frame.
    QTest::newRow("OK") << 13 << QByteArray("\x55\x08\x1d", 3);
    QTest::newRow("digit 0") << 10 << QByteArray("\x55\x08\x00", 3);
    QTest::newRow("TV/SAT sends nothing") << 29 << QByteArray();
}

void AccessibilityTest::pressActionDoesWhatAClickDoes()
{
    QFETCH(int, area);
    QFETCH(QByteArray, frame);

    keyArea(area)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    // The bytes expected are the pressed key's frame followed by MarkerKey's frame; for TV/SAT
    // only the marker's frame arrives.
    QCOMPARE(MarkerKey::clickAndReceive(m_device, frame.size()), frame + MarkerKey::frame());
}

void AccessibilityTest::fillConsole()
{
    Form2->ShowConsole();
    // Area 13 echoes "=>Keykode: 1D"; the device's line then holds both the literal text "<1b>"
    // and a real escape byte, so the two can be told apart.
    clickKeyArea(13);
    QVERIFY(m_device.send("<1b>\x1b[0m\r\n"));
    QTRY_COMPARE(Form2->RichEdit1->lineCount(), 2);
}

void AccessibilityTest::consoleIsReadOnlyText()
{
    Form2->ShowConsole();

    QAccessibleInterface *console = consoleText();

    QVERIFY(console);
    QCOMPARE(console->role(), QAccessible::EditableText);
    QCOMPARE(console->text(QAccessible::Name), u"Debug console"_s);
    QVERIFY(console->state().readOnly);
    QVERIFY(console->state().multiLine);
    QVERIFY(console->textInterface());
    // A console just shown holds no text at all, not even a line break.
    QCOMPARE(console->textInterface()->characterCount(), 0);
}

void AccessibilityTest::consoleTextReadsAsTheConsoleShowsIt()
{
    fillConsole();
    const QString echo = u"=>Keykode: 1D\n"_s;
    // The escape the device sent reads as the symbol the console shows for it.
    const QString reply = u"<=<1b>\u241b[0m\n"_s;
    // The echo with its break is 14 characters and "<=<1b>" is 6 more, so the escape's symbol is
    // at offset 20.
    const int escape = int(echo.size()) + 6;
    const QString shown = echo + reply;
    QCOMPARE(Form2->RichEdit1->toPlainText(), shown);

    QAccessibleTextInterface *text = consoleText()->textInterface();
    QVERIFY(text);

    QCOMPARE(text->characterCount(), shown.size());
    QCOMPARE(text->text(0, text->characterCount()), shown);
    // A line's piece includes its line break, and its end is exclusive: the echo is [0, 14).
    QCOMPARE(textAt(text, 0, QAccessible::LineBoundary), (TextPiece{echo, 0, int(echo.size())}));
    QCOMPARE(textAt(text, escape, QAccessible::LineBoundary),
             (TextPiece{reply, int(echo.size()), int(shown.size())}));
    QCOMPARE(textAt(text, escape, QAccessible::CharBoundary), (TextPiece{u"\u241b"_s, escape, escape + 1}));

    // Closing the console empties it.
    Form2->CloseConsole();
    // The text interface taken before the close still answers, now for an empty console.
    QCOMPARE(text->characterCount(), 0);
    QCOMPARE(text->text(0, 10), QString());
}

void AccessibilityTest::consoleTextInPieces_data()
{
    // Of the console's text "=>Keykode: 1D\n<=<1b>\u241b[0m\n", 25 characters.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // The expected text is worked out the way the console's text gives it: start clamped to 0, and
    // nothing when end does not pass start.
    QTest::newRow("within a line") << 2 << 9;
    QTest::newRow("a line's break alone") << 13 << 14;
    QTest::newRow("across a line break") << 10 << 17;
    QTest::newRow("to the end") << 20 << 25;
    QTest::newRow("past the end") << 20 << 40;
    QTest::newRow("from before the start") << -3 << 4;
    QTest::newRow("empty") << 5 << 5;
    QTest::newRow("backwards") << 9 << 2;
}

void AccessibilityTest::consoleTextInPieces()
{
    QFETCH(int, start);
    QFETCH(int, end);
    fillConsole();
    const QString shown = Form2->RichEdit1->toPlainText();
    const qsizetype from = std::max(start, 0);
    // From -3 to 4 gives "=>Ke"; from 20 to 40 gives the last 5 characters, since mid stops at the
    // end.
    const QString expected = end > from ? shown.mid(from, end - from) : QString();
    QAccessibleTextInterface *text = consoleText()->textInterface();
    QVERIFY(text);

    QCOMPARE(text->text(start, end), expected);
}

void AccessibilityTest::consoleSelectionIsTheViews()
{
    // Lines that went count no more: the console has been emptied once.
    Form2->ShowConsole();
    // The line is appended and then cleared by the close, so the offsets below count from the echo
    // that fillConsole writes.
    Form2->AppendConsoleLine(u"gone"_s);
    Form2->CloseConsole();
    fillConsole();
    ConsoleView *view = Form2->RichEdit1;
    QAccessibleTextInterface *text = consoleText()->textInterface();
    QVERIFY(text);
    QCOMPARE(text->selectionCount(), 0);

    view->selectAll();
    int start = -1;
    int end = -1;
    // The interface reports the view's selection and does not keep one of its own.
    text->selection(0, &start, &end);
    QCOMPARE(text->selectionCount(), 1);
    QCOMPARE(start, 0);
    QCOMPARE(end, text->characterCount());

    // A client's selection is the one the user copies.
    text->setSelection(0, 11, 20);
    // Offsets 11 to 20 run from "1D" to the ">" of "<1b>", stopping just before the escape symbol
    // at 20.
    QCOMPARE(view->selectedText(), u"1D\n<=<1b>"_s);
    QCOMPARE(text->cursorPosition(), 20);
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(11, 20));

    // Removing the selection leaves the cursor where the selection ended.
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    QVERIFY(!view->hasSelectedText());
    QCOMPARE(text->cursorPosition(), 20);
}

KALVENTO_TEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
