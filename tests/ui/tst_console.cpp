// The debug console window: showing it (opening the port, placing it beside the handset), closing
// it (emptying it), which lines it takes and how many it keeps. How its text area shows, wraps,
// scrolls and selects text is the text area's own (tst_console_view).

#include "message_box_catcher.h"
#include "pointer.h"
#include "program_fixture.h"
#include "pty_device.h"
#include "test_main.h"
#include "ui/console_layout.h"
#include "ui/cool_form.h"
#include "link/com_port.h"
#include "link/timed_line.h"
#include "ui/form1.h"
#include "ui/console_view.h"
#include "ui/form2.h"
#include "ui/image.h"
#include "ui/skin_pictures.h"
#include "ui/skin_region.h"

#include <QAction>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

// Reads what the console holds as plain text, in which each appended line ends with a line break.
QString consoleText()
{
    return Form2->RichEdit1->toPlainText();
}

// A point on the console's silver frame, away from the screen.
constexpr QPoint FramePoint{30, 150};

} // namespace

// Each test starts from init's state: both forms created, the handset window shown and the console
// not yet shown; the console is shown or hidden through the DEBUG action.
class ConsoleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void outlineTakenOnFirstShow();
    void showOpensThePortAndPlacesTheConsole();
    void closeEmptiesTheConsoleAndLeavesThePortOpen();
    void doubleClickOnTheFrameCloses();
    void eachShowPlacesTheConsoleAnew();
    void appendsWhileHiddenAreDropped();
    void oldestLinesGiveWayBeyondTheLimit();
    void portThatCannotBeOpenedOnShow();
    void pressOnTheTextSelectsAndMovesNothing();

private:
    // Pseudo-terminal whose path init writes into the settings as device 1, so that showing the
    // console has a real port to open.
    PtyDevice m_device;
};

// The settings place the handset window at (100, 50); the expected console positions below are
// derived from that place.
void ConsoleTest::init()
{
    QVERIFY(m_device.isValid());
    writeSettings(devicesSection({{1, m_device.portPath()}}) + "[Form]\nLeft=100\nTop=50\n");
    createForms();
    Form1->show();
}

// Reverses init: the forms are destroyed first, then the settings file is removed.
void ConsoleTest::cleanup()
{
    destroyForms();
    removeSettings();
}

void ConsoleTest::outlineTakenOnFirstShow()
{
    // A console never shown costs no reading of its picture, which its outline needs: Qt's
    // polishing of the new windows, once the loop runs, leaves it alone.
    const QRegion outline = skinRegion(skinBands(SkinPictures::console().image(), SkinPictures::Background));
    QCoreApplication::sendPostedEvents();
    QVERIFY(Form2->mask().isEmpty());

    // The first show reads the console picture, and the mask becomes the outline of its background
    // bands, which takes in the frame point.
    Form1->DEBUG->trigger();
    QCOMPARE(Form2->mask(), outline);
    QVERIFY(Form2->mask().contains(FramePoint));
}

void ConsoleTest::showOpensThePortAndPlacesTheConsole()
{
    // Before any show, the console keeps its initial position.
    QCOMPARE(Form2->pos(), ConsoleLayout::InitialPosition);

    Form1->DEBUG->trigger();

    QVERIFY(Form2->isVisible());
    // Placed 185 to the right of the handset and 4 above it: (100 + 185, 50 - 4) = (285, 46).
    QCOMPARE(Form2->pos(), QPoint(100 + 185, 50 - 4));
    QCOMPARE(Form1->DEBUG->text(), u"Hide DEBUG"_s);
    QVERIFY(Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsOpen());
    QCOMPARE(consoleText(), QString());
}

void ConsoleTest::closeEmptiesTheConsoleAndLeavesThePortOpen()
{
    Form1->DEBUG->trigger();
    Form2->AppendConsoleLine(u"one"_s);
    Form2->AppendConsoleLine(QString());
    // The empty line still adds its own break, which gives "one\n\n".
    QCOMPARE(consoleText(), u"one\n\n"_s);

    // Triggering the action again hides the console.
    Form1->DEBUG->trigger();

    QVERIFY(!Form2->isVisible());
    QCOMPARE(Form1->DEBUG->text(), u"Show DEBUG"_s);
    QCOMPARE(consoleText(), QString());
    QVERIFY(Form1->ComPort1->ComIsOpen());

    // A third trigger shows it again, still empty.
    Form1->DEBUG->trigger();
    QCOMPARE(consoleText(), QString());
    QCOMPARE(Form1->DEBUG->text(), u"Hide DEBUG"_s);
}

void ConsoleTest::doubleClickOnTheFrameCloses()
{
    Form1->DEBUG->trigger();
    Form2->AppendConsoleLine(u"one"_s);

    // A double-click on the frame has the same effect as the menu: hidden, emptied, and the menu
    // text reset.
    doubleClickWidget(Form2->CoolForm1, FramePoint);

    QVERIFY(!Form2->isVisible());
    QCOMPARE(consoleText(), QString());
    QCOMPARE(Form1->DEBUG->text(), u"Show DEBUG"_s);
}

void ConsoleTest::eachShowPlacesTheConsoleAnew()
{
    Form1->DEBUG->trigger();
    dragWidget(Form2->CoolForm1, FramePoint, {80, 60});
    // Dragging the frame by (80, 60) moves the console from (285, 46) to (365, 106).
    QCOMPARE(Form2->pos(), QPoint(285 + 80, 46 + 60));
    Form1->DEBUG->trigger();
    // The handset moves while the console is hidden; on the next show the console is placed at
    // (205, 296) and the earlier drag offset is not kept.
    Form1->move(20, 300);

    Form1->DEBUG->trigger();

    QCOMPARE(Form2->pos(), QPoint(20 + 185, 300 - 4));
}

void ConsoleTest::appendsWhileHiddenAreDropped()
{
    // The console is hidden, so single lines and batches alike are discarded rather than kept for
    // later.
    Form2->AppendConsoleLine(u"dropped"_s);
    Form2->AppendConsoleLines({{1, u"dropped too"_s}, {2, u"and this"_s}});

    Form1->DEBUG->trigger();

    QCOMPARE(consoleText(), QString());
}

void ConsoleTest::oldestLinesGiveWayBeyondTheLimit()
{
    Form1->DEBUG->trigger();
    QList<TimedLine> lines;
    // 500 lines more than the limit, appended in two batches, so trimming happens across a batch
    // boundary.
    for (int i = 0; i < TForm2::LineLimit + 500; ++i)
        lines.append({i, u"line %1"_s.arg(i)});

    Form2->AppendConsoleLines(lines.first(1000));
    Form2->AppendConsoleLines(lines.sliced(1000));

    const ConsoleView *text = Form2->RichEdit1;
    QCOMPARE(text->lineCount(), TForm2::LineLimit);
    // The first 500 lines (indexes 0 to 499) gave way, so the oldest line kept is index 500.
    QCOMPARE(text->line(0), u"line 500"_s);
    QCOMPARE(text->line(TForm2::LineLimit - 1), lines.back().text);
}

void ConsoleTest::portThatCannotBeOpenedOnShow()
{
    // The settings are rewritten so that device 1 names a port that cannot be opened.
    writeSettings(devicesSection({{1, QString::fromLatin1(MissingDevice)}}));
    MessageBoxCatcher catcher;

    Form1->DEBUG->trigger();

    // Exactly one message box, whose text carries the error code.
    QCOMPARE(catcher.texts(), QStringList{u"Unable to open com port (win error code: 2)"_s});
    // Shown and placed all the same, and the menu offers to hide it again.
    QVERIFY(Form2->isVisible());
    QCOMPARE(Form2->pos(), QPoint(100 + 185, 50 - 4));
    QCOMPARE(Form1->DEBUG->text(), u"Hide DEBUG"_s);
    QVERIFY(displayShowsClosed());
    Form2->AppendConsoleLine(u"still written"_s);
    QCOMPARE(consoleText(), u"still written\n"_s);

    Form1->DEBUG->trigger();
    QVERIFY(!Form2->isVisible());
    // Hiding the console raises no second box.
    QCOMPARE(catcher.boxes().size(), 1);
}

void ConsoleTest::pressOnTheTextSelectsAndMovesNothing()
{
    Form1->DEBUG->trigger();
    Form2->AppendConsoleLine(u"select me please"_s);
    const QPoint before = Form2->pos();
    QWidget *text = Form2->RichEdit1->viewport();

    // A drag across the text viewport selects the line and leaves the window in place; only a drag
    // on the frame moves the window.
    dragWidget(text, {2, 5}, {text->width() - 10, 0});

    QCOMPARE(Form2->pos(), before);
    QCOMPARE(Form2->RichEdit1->selectedText(), u"select me please"_s);

    dragWidget(Form2->CoolForm1, FramePoint, {30, 20});
    QCOMPARE(Form2->pos(), before + QPoint(30, 20));
}

KALVENTO_TEST_MAIN(ConsoleTest)
#include "tst_console.moc"
