// The debug console: showing it (opening the port, placing it beside the handset), closing it
// (emptying it), appending lines, and how device text is shown.

#include "message_box_catcher.h"
#include "pointer.h"
#include "program_fixture.h"
#include "pty_device.h"
#include "test_main.h"
#include "ui/console_layout.h"
#include "ui/cool_form.h"
#include "link/com_port.h"
#include "ui/form1.h"
#include "ui/console_view.h"
#include "ui/form2.h"
#include "ui/image.h"

#include <QAction>
#include <QScrollBar>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

QString consoleText()
{
    return Form2->RichEdit1->toPlainText();
}

// A point on the console's silver frame, away from the screen.
constexpr QPoint FramePoint{30, 150};

} // namespace

class ConsoleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void showOpensThePortAndPlacesTheConsole();
    void closeEmptiesTheConsoleAndLeavesThePortOpen();
    void doubleClickOnTheFrameCloses();
    void eachShowPlacesTheConsoleAnew();
    void appendsWhileHiddenAreDropped();
    void deviceTextIsShownLiterally_data();
    void deviceTextIsShownLiterally();
    void longLinesWrap();
    void oldestLinesGiveWayBeyondTheLimit();
    void portThatCannotBeOpenedOnShow();
    void pressOnTheTextSelectsAndMovesNothing();

private:
    PtyDevice m_device;
};

void ConsoleTest::init()
{
    QVERIFY(m_device.isValid());
    writeSettings(devicesSection({{1, m_device.portPath()}}) + "[Form]\nLeft=100\nTop=50\n");
    createForms();
    Form1->show();
}

void ConsoleTest::cleanup()
{
    destroyForms();
    removeSettings();
}

void ConsoleTest::showOpensThePortAndPlacesTheConsole()
{
    QCOMPARE(Form2->pos(), ConsoleLayout::InitialPosition);

    Form1->DEBUG->trigger();

    QVERIFY(Form2->isVisible());
    QCOMPARE(Form2->pos(), QPoint(100 + 185, 50 - 4));
    QCOMPARE(Form1->DEBUG->text(), u"Hide DEBUG"_s);
    QVERIFY(Form1->ComPort1->ComIsOpen());
    QCOMPARE(Form1->open1->text(), u"Close PORT"_s);
    QVERIFY(Form1->Image1->isVisible());
    QVERIFY(!Form1->Image2->isVisible());
    QCOMPARE(consoleText(), QString());
}

void ConsoleTest::closeEmptiesTheConsoleAndLeavesThePortOpen()
{
    Form1->DEBUG->trigger();
    Form2->AppendConsoleLine(u"one"_s);
    Form2->AppendConsoleLine(QString());
    QCOMPARE(consoleText(), u"one\n\n"_s);

    Form1->DEBUG->trigger();

    QVERIFY(!Form2->isVisible());
    QCOMPARE(Form1->DEBUG->text(), u"Show DEBUG"_s);
    QCOMPARE(consoleText(), QString());
    QVERIFY(Form1->ComPort1->ComIsOpen());

    Form1->DEBUG->trigger();
    QCOMPARE(consoleText(), QString());
    QCOMPARE(Form1->DEBUG->text(), u"Hide DEBUG"_s);
}

void ConsoleTest::doubleClickOnTheFrameCloses()
{
    Form1->DEBUG->trigger();
    Form2->AppendConsoleLine(u"one"_s);

    doubleClickWidget(Form2->CoolForm1, FramePoint);

    QVERIFY(!Form2->isVisible());
    QCOMPARE(consoleText(), QString());
    QCOMPARE(Form1->DEBUG->text(), u"Show DEBUG"_s);
}

void ConsoleTest::eachShowPlacesTheConsoleAnew()
{
    Form1->DEBUG->trigger();
    dragWidget(Form2->CoolForm1, FramePoint, {80, 60});
    QCOMPARE(Form2->pos(), QPoint(285 + 80, 46 + 60));
    Form1->DEBUG->trigger();
    Form1->move(20, 300);

    Form1->DEBUG->trigger();

    QCOMPARE(Form2->pos(), QPoint(20 + 185, 300 - 4));
}

void ConsoleTest::appendsWhileHiddenAreDropped()
{
    Form2->AppendConsoleLine(u"dropped"_s);
    Form2->AppendConsoleLines({u"dropped too"_s, u"and this"_s});

    Form1->DEBUG->trigger();

    QCOMPARE(consoleText(), QString());
}

void ConsoleTest::deviceTextIsShownLiterally_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("markup") << u"<b>x</b>"_s << u"<b>x</b>"_s;
    QTest::newRow("image tag") << u"<img src=\"file:///etc/passwd\">"_s << u"<img src=\"file:///etc/passwd\">"_s;
    QTest::newRow("entity") << u"&lt;&amp;"_s << u"&lt;&amp;"_s;
    QTest::newRow("carriage return") << u"A\rB"_s << u"A\u240DB"_s;
    QTest::newRow("zero byte") << u"A"_s + QChar(0) + u"B"_s << u"A\u2400B"_s;
    QTest::newRow("escape sequence") << u"\x1b[2J"_s << u"\u241B[2J"_s;
    QTest::newRow("tab stays a tab") << u"a\tb"_s << u"a\tb"_s;
}

void ConsoleTest::deviceTextIsShownLiterally()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    Form1->DEBUG->trigger();

    Form2->AppendConsoleLine(line);
    Form2->AppendConsoleLine(u"next"_s);

    QCOMPARE(consoleText(), shown + u"\nnext\n"_s);
    QCOMPARE(Form2->RichEdit1->lineCount(), 2);
}

void ConsoleTest::longLinesWrap()
{
    Form1->DEBUG->trigger();
    QScrollBar *vertical = Form2->RichEdit1->verticalScrollBar();
    QScrollBar *horizontal = Form2->RichEdit1->horizontalScrollBar();

    Form2->AppendConsoleLine(QString(400, u'W'));
    Form2->AppendConsoleLine(u"word "_s.repeated(60));
    QTRY_VERIFY(!horizontal->isVisible());
    QCOMPARE(horizontal->maximum(), 0);
    QVERIFY(!vertical->isVisible());

    for (int i = 0; i < 40; ++i)
        Form2->AppendConsoleLine(u"line %1"_s.arg(i));
    QTRY_VERIFY(vertical->isVisible());
    QVERIFY(!horizontal->isVisible());
}

void ConsoleTest::oldestLinesGiveWayBeyondTheLimit()
{
    Form1->DEBUG->trigger();
    QStringList lines;
    for (int i = 0; i < TForm2::LineLimit + 500; ++i)
        lines.append(u"line %1"_s.arg(i));

    Form2->AppendConsoleLines(lines.first(1000));
    Form2->AppendConsoleLines(lines.sliced(1000));

    const QStringList shown = consoleText().split(u'\n');
    QCOMPARE(shown.size(), TForm2::LineLimit + 1);
    QCOMPARE(shown.front(), u"line 500"_s);
    QCOMPARE(shown[shown.size() - 2], lines.back());
}

void ConsoleTest::portThatCannotBeOpenedOnShow()
{
    writeSettings(devicesSection({{1, QString::fromLatin1(MissingDevice)}}));
    MessageBoxCatcher catcher;

    Form1->DEBUG->trigger();

    QCOMPARE(catcher.texts(), QStringList{u"Unable to open com port (win error code: 2)"_s});
    // Shown and placed all the same, and the menu offers to hide it again.
    QVERIFY(Form2->isVisible());
    QCOMPARE(Form2->pos(), QPoint(100 + 185, 50 - 4));
    QCOMPARE(Form1->DEBUG->text(), u"Hide DEBUG"_s);
    QCOMPARE(Form1->open1->text(), u"Open PORT"_s);
    QVERIFY(Form1->Image2->isVisible());
    Form2->AppendConsoleLine(u"still written"_s);
    QCOMPARE(consoleText(), u"still written\n"_s);

    Form1->DEBUG->trigger();
    QVERIFY(!Form2->isVisible());
    QCOMPARE(catcher.boxes().size(), 1);
}

void ConsoleTest::pressOnTheTextSelectsAndMovesNothing()
{
    Form1->DEBUG->trigger();
    Form2->AppendConsoleLine(u"select me please"_s);
    const QPoint before = Form2->pos();
    QWidget *text = Form2->RichEdit1->viewport();

    dragWidget(text, {2, 5}, {text->width() - 10, 0});

    QCOMPARE(Form2->pos(), before);
    QCOMPARE(Form2->RichEdit1->selectedText(), u"select me please"_s);

    dragWidget(Form2->CoolForm1, FramePoint, {30, 20});
    QCOMPARE(Form2->pos(), before + QPoint(30, 20));
}

KALVENTO_TEST_MAIN(ConsoleTest)
#include "tst_console.moc"
