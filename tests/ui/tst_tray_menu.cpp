// The tray icon's menu and the hiding and showing of the handset.

#include "message_box_catcher.h"
#include "program_fixture.h"
#include "pty_device.h"
#include "test_main.h"
#include "ui/cool_tray_icon.h"
#include "link/com_port.h"
#include "ui/form1.h"
#include "ui/console_view.h"
#include "ui/form2.h"

#include <QAction>
#include <QMenu>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

// The menu as the user reads it: captions, "-" for a separator, submenus indented.
QStringList menuEntries(const QMenu *menu, const QString &indent = {})
{
    QStringList entries;
    for (const QAction *item : menu->actions()) {
        entries.append(indent + (item->isSeparator() ? u"-"_s : item->text()));
        // Each submenu's entries come right after the item that opens it, two more spaces deep per
        // level, so "Select COM" is followed by "  COM1" to "  COM4".
        if (item->menu())
            entries += menuEntries(item->menu(), indent + u"  "_s);
    }
    return entries;
}

} // namespace

// Each test gets forms created anew by init from settings written just before, and cleanup
// destroys them and removes those settings, so no state carries from one test to the next.
class TrayMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void menuEntriesInOrder();
    void portItemsAreChecksNotRadioButtons();
    void trayDoubleClickTogglesTheHandset();
    void hidingAndShowingLeaveConsoleAndPortAlone();

private:
    // The pseudo-terminal whose path the settings give as device 2; init fails every test if it is
    // not valid.
    PtyDevice m_device;
};

void TrayMenuTest::init()
{
    QVERIFY(m_device.isValid());
    // COM=2 makes COM21 the checked port item, and Left=150, Top=90 is where
    // trayDoubleClickTogglesTheHandset expects the handset to come back.
    writeSettings(devicesSection({{2, m_device.portPath()}}) + "[Port]\nCOM=2\n[Form]\nLeft=150\nTop=90\n");
    createForms();
    // The handset starts shown, so the first item reads "Hide REMOTE" and the first tray double
    // click hides it.
    Form1->show();
}

void TrayMenuTest::cleanup()
{
    destroyForms();
    removeSettings();
}

void TrayMenuTest::menuEntriesInOrder()
{
    // A tab in a keyboard entry parts the caption from the keys named for it; indented entries
    // belong to the submenu above them.
    const QStringList expected{
        u"Hide REMOTE"_s, u"Show DEBUG"_s, u"-"_s, u"Open PORT"_s, u"Select COM"_s,
        u"  COM1"_s, u"  COM2"_s, u"  COM3"_s, u"  COM4"_s,
        u"Keyboard keys"_s,
        u"  1\t1"_s, u"  2\t2"_s, u"  3\t3"_s, u"  4\t4"_s, u"  5\t5"_s, u"  6\t6"_s, u"  7\t7"_s,
        u"  8\t8"_s, u"  9\t9"_s, u"  0\t0"_s, u"  INFO\tI"_s, u"  PROGR\tP"_s, u"  OK\tReturn or Enter"_s,
        u"  Up\tUp"_s, u"  Down\tDown"_s, u"  Left\tLeft"_s, u"  Right\tRight"_s, u"  Cross\tEscape"_s,
        u"  Dot and arrow\tG"_s, u"  SERW\tS"_s, u"  MENU\tM"_s, u"  Plus\t+"_s, u"  A\tA or F1"_s,
        u"  B\tB or F2"_s, u"  C\tC or F3"_s, u"  D\tD or F4"_s, u"  E\tE or F5"_s, u"  Mute\tF8 or Mute"_s,
        u"  TV/SAT\tT"_s, u"  Power\tCtrl+P"_s,
        u"-"_s, u"Exit"_s};
    QCOMPARE(menuEntries(Form1->PopupMenu1), expected);

    // Index 4 is the COM submenu (Exit1) and index 6 the separator (Exit2), whatever their names
    // suggest.
    const QList<QAction *> items = Form1->PopupMenu1->actions();
    QCOMPARE(items[0], Form1->ShowRemote1);
    QCOMPARE(items[1], Form1->DEBUG);
    QCOMPARE(items[2], Form1->N1);
    QCOMPARE(items[3], Form1->open1);
    QCOMPARE(items[4]->menu(), Form1->Exit1);
    QCOMPARE(items[5]->menu(), Form1->KeyboardKeysMenu);
    QCOMPARE(items[6], Form1->Exit2);
    QCOMPARE(items[7], Form1->Exit3);
    // Only the top items and the port items are checked here; the keyboard submenu's items are
    // left out of this loop.
    for (const QAction *item : items + Form1->Exit1->actions()) {
        QVERIFY(item->isEnabled() && item->isVisible());
        QVERIFY(item->shortcut().isEmpty());
        QVERIFY(item->icon().isNull());
    }
}

void TrayMenuTest::portItemsAreChecksNotRadioButtons()
{
    // With no exclusive group, the single moving mark checked below comes from the form's own
    // handling of a trigger.
    for (QAction *port : Form1->Exit1->actions()) {
        QVERIFY(port->isCheckable());
        QCOMPARE(port->actionGroup(), nullptr);
    }
    QVERIFY(Form1->COM21->isChecked());

    // Choosing the checked item again keeps its mark; choosing another moves it.
    Form1->COM21->trigger();
    QVERIFY(Form1->COM21->isChecked());
    Form1->COM41->trigger();
    QVERIFY(Form1->COM41->isChecked());
    QVERIFY(!Form1->COM21->isChecked());
}

void TrayMenuTest::trayDoubleClickTogglesTheHandset()
{
    // Emitting the signal stands for the user's double click on the tray icon.
    Q_EMIT Form1->CoolTrayIcon1->OnDblClick();
    QVERIFY(!Form1->CoolTrayIcon1->MainWindowShown());
    QCOMPARE(Form1->ShowRemote1->text(), u"Show REMOTE"_s);

    Q_EMIT Form1->CoolTrayIcon1->OnDblClick();
    QVERIFY(Form1->CoolTrayIcon1->MainWindowShown());
    QCOMPARE(Form1->ShowRemote1->text(), u"Hide REMOTE"_s);
    QCOMPARE(Form1->pos(), QPoint(150, 90));
}

void TrayMenuTest::hidingAndShowingLeaveConsoleAndPortAlone()
{
    // Every message box raised from here on is caught, and the last line expects none.
    MessageBoxCatcher catcher;
    // Shows the console (Form2), so it is visible before the handset is hidden.
    Form1->DEBUG->trigger();
    Form2->AppendConsoleLine(u"kept"_s);
    const QPoint consoleAt = Form2->pos();

    // Hiding the handset must not close the port nor change what the display shows.
    Form1->ShowRemote1->trigger();
    QVERIFY(!Form1->CoolTrayIcon1->MainWindowShown());
    QVERIFY(Form2->isVisible());
    QVERIFY(Form1->ComPort1->ComIsOpen());
    QVERIFY(displayShowsOpen());

    // A console shown while the handset is hidden is placed from the handset's position.
    Form1->DEBUG->trigger();
    Form1->DEBUG->trigger();
    QCOMPARE(Form2->pos(), consoleAt);

    // The check below expects only this line: the one appended before the console was hidden and
    // shown again is gone.
    Form2->AppendConsoleLine(u"kept"_s);
    Form1->ShowRemote1->trigger();
    QVERIFY(Form1->CoolTrayIcon1->MainWindowShown());
    QCOMPARE(Form2->RichEdit1->toPlainText(), u"kept\n"_s);
    QCOMPARE(Form1->DEBUG->text(), u"Hide DEBUG"_s);
    QVERIFY(Form1->ComPort1->ComIsOpen());
    QCOMPARE(catcher.texts(), QStringList());
}

KALVENTO_TEST_MAIN(TrayMenuTest)
#include "tst_tray_menu.moc"
