// The keyboard on the handset: which keyboard key presses which key, what a held key does, and
// how each key tells its keyboard key (tool tip, accessible description, the menu).

#include "client_run.h"
#include "control/remote_control_socket.h"
#include "message_box_catcher.h"
#include "program_fixture.h"
#include "pty_device.h"
#include "test_main.h"
#include "test_requirement.h"
#include "ui/cool_button.h"
#include "ui/cool_tray_icon.h"
#include "ui/form1.h"
#include "ui/keyboard_keys.h"

#include <QAccessible>
#include <QAction>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolTip>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;
using namespace std::chrono_literals;

namespace {

// Builds the press with an empty text and sends it to Form1 through sendEvent, so Form1 handles it
// before the call returns. Only the key code and the modifiers can decide the handset key.
// autoRepeat marks the press as one of the desktop's repeats.
void pressKey(int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(Form1, &press);
}

// Does for the release what pressKey does for the press. A release with autoRepeat set is the half
// of a desktop repeat that comes before the repeated press.
void releaseKey(int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false)
{
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(Form1, &release);
}

// A tap is one press and one release with the same modifiers, neither of them marked as a repeat.
void typeKey(int key, Qt::KeyboardModifiers modifiers = {})
{
    pressKey(key, modifiers);
    releaseKey(key, modifiers);
}

// Area numbers start at 1 and CoolButtons starts at 0, hence area - 1. This reads the pressed
// state that assistive tools see, so the tests can check that it agrees with isDown.
bool accessiblyPressed(int area)
{
    return QAccessible::queryAccessibleInterface(Form1->CoolButtons[area - 1])->state().pressed;
}

} // namespace

// Each case gets fresh settings and forms from init, and cleanup destroys them, so a key held in
// one case cannot reach the next.
class KeyboardKeysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void keySendsItsFrame_data();
    void keySendsItsFrame();
    void keyPressesNothing_data();
    void keyPressesNothing();
    void everyKeyHoldsItsAreaDown();
    void powerKeyWithCtrl();
    void heldKeyRepeatsOnceTheDesktopRepeatsIt();
    void powerKeyDoesNotRepeat();
    void failedPressLetsGo();
    void lostFocusLetsGo();
    void keysNameTheirKeyboardKeys_data();
    void keysNameTheirKeyboardKeys();
    void menuListsTheKeyboardKeys();

private:
    // The pseudo terminal the settings name as device 1; the cases read from it the frames the
    // program writes.
    PtyDevice m_device;
};

// Device 1 is the pty and device 2 is MissingDevice; COM=1 selects the pty, so every key frame
// lands in m_device.
void KeyboardKeysTest::init()
{
    QVERIFY(m_device.isValid());
    writeSettings(devicesSection({{1, m_device.portPath()}, {2, QString::fromLatin1(MissingDevice)}})
                  + "[Port]\nCOM=1\n");
    createForms();
    // Set after createForms, since Form1 only exists from then on; 10 ms keeps the power key's
    // wait from slowing the cases that press it.
    Form1->PowerKeyWait = 10ms;
    Form1->show();
    // Whatever an earlier test case left unread.
    m_device.receiveAvailable();
}

// Undoes init, so every case starts with no forms and no settings file.
void KeyboardKeysTest::cleanup()
{
    destroyForms();
    removeSettings();
}

// Several keyboard keys reach one handset key: Return and keypad Enter both send 0x1D, A and F1
// both send 0x0A, and the mute key and F8 both send 0x17. Shift and the keypad modifier do not
// change the key, so Shift+P still sends PROGR and plus sends 0x14 both typed with Shift and from
// the keypad.
void KeyboardKeysTest::keySendsItsFrame_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("code");

    // The empty modifier set, for rows where the key is pressed alone.
    const Qt::KeyboardModifiers none;
    QTest::newRow("5") << int(Qt::Key_5) << none << 0x05;
    QTest::newRow("0") << int(Qt::Key_0) << none << 0x00;
    QTest::newRow("keypad 9") << int(Qt::Key_9) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 0x09;
    QTest::newRow("Return: OK") << int(Qt::Key_Return) << none << 0x1D;
    QTest::newRow("keypad Enter: OK") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 0x1D;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << 0x19;
    QTest::newRow("Down") << int(Qt::Key_Down) << none << 0x1A;
    QTest::newRow("Left") << int(Qt::Key_Left) << none << 0x1B;
    QTest::newRow("Right") << int(Qt::Key_Right) << none << 0x1C;
    QTest::newRow("Escape: the cross") << int(Qt::Key_Escape) << none << 0x11;
    QTest::newRow("I: INFO") << int(Qt::Key_I) << none << 0x0F;
    QTest::newRow("P: PROGR") << int(Qt::Key_P) << none << 0x10;
    QTest::newRow("Shift+P: PROGR, as P") << int(Qt::Key_P) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0x10;
    QTest::newRow("M: MENU") << int(Qt::Key_M) << none << 0x13;
    QTest::newRow("S: SERW") << int(Qt::Key_S) << none << 0x15;
    QTest::newRow("G: dot and arrow") << int(Qt::Key_G) << none << 0x12;
    QTest::newRow("plus, typed with Shift") << int(Qt::Key_Plus) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0x14;
    QTest::newRow("keypad plus") << int(Qt::Key_Plus) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 0x14;
    QTest::newRow("A") << int(Qt::Key_A) << none << 0x0A;
    QTest::newRow("F1: A") << int(Qt::Key_F1) << none << 0x0A;
    QTest::newRow("F3: C") << int(Qt::Key_F3) << none << 0x0C;
    QTest::newRow("E") << int(Qt::Key_E) << none << 0x0E;
    QTest::newRow("F5: E") << int(Qt::Key_F5) << none << 0x0E;
    QTest::newRow("mute key") << int(Qt::Key_VolumeMute) << none << 0x17;
    QTest::newRow("F8: mute") << int(Qt::Key_F8) << none << 0x17;
}

void KeyboardKeysTest::keySendsItsFrame()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, code);

    // Each frame is read as three bytes, so one tap must give exactly one frame.
    typeKey(key, modifiers);

    // One frame: a tap never repeats.
    QCOMPARE(m_device.receive(3), keyFrame(quint8(code)));
    // A 9 typed after it works as a marker. A second frame from the tested key would be read here
    // in place of 0x09 and fail the comparison.
    typeKey(Qt::Key_9);
    QCOMPARE(m_device.receive(3), keyFrame(0x09));
    QVERIFY(displayShowsOpen());
}

// Ctrl, Alt and Meta combinations other than Ctrl+P, keys with no entry, the keyboard's own power
// key, and T must all send nothing. T is listed because its handset key, TV/SAT, has no frame.
void KeyboardKeysTest::keyPressesNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("Ctrl+5") << int(Qt::Key_5) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Alt+P") << int(Qt::Key_P) << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("Ctrl+Alt+P") << int(Qt::Key_P) << (Qt::ControlModifier | Qt::AltModifier);
    QTest::newRow("Meta+P") << int(Qt::Key_P) << Qt::KeyboardModifiers(Qt::MetaModifier);
    QTest::newRow("Q") << int(Qt::Key_Q) << Qt::KeyboardModifiers();
    QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
    QTest::newRow("the keyboard's power key") << int(Qt::Key_PowerOff) << Qt::KeyboardModifiers();
    QTest::newRow("T: TV/SAT, which sends nothing") << int(Qt::Key_T) << Qt::KeyboardModifiers();
}

void KeyboardKeysTest::keyPressesNothing()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    typeKey(key, modifiers);

    // The marker is the next frame: nothing went before it.
    typeKey(Qt::Key_9);
    // The 9 frame has to be the first three bytes read: any frame from the tested key would arrive
    // before it.
    QCOMPARE(m_device.receive(3), keyFrame(0x09));
    // Still visible, so the key did not act as the power key and put the window away.
    QVERIFY(Form1->isVisible());
}

void KeyboardKeysTest::everyKeyHoldsItsAreaDown()
{
    // Each keyboard key of the table holds down the area the key list gives its legend, as a
    // left press does, and only while it is down.
    for (const KeyboardKey &entry : KeyboardKeys::keys()) {
        if (entry.area == 30)
            continue;  // the power key puts the handset away: powerKeyWithCtrl
        // Names the key in failure messages. It is kept in a QByteArray so that constData stays
        // valid through all the checks of this key.
        const QByteArray what = entry.shown.toUtf8();
        pressKey(entry.key, entry.modifiers);
        QVERIFY2(Form1->CoolButtons[entry.area - 1]->isDown(), what.constData());
        QVERIFY2(accessiblyPressed(entry.area), what.constData());
        // All other areas must be up while this key is down, so a table entry that pressed two
        // areas would fail here.
        for (int area = 1; area <= 30; ++area)
            QVERIFY2(area == entry.area || !Form1->CoolButtons[area - 1]->isDown(), what.constData());
        releaseKey(entry.key, entry.modifiers);
        QVERIFY2(!Form1->CoolButtons[entry.area - 1]->isDown(), what.constData());
        QVERIFY2(!accessiblyPressed(entry.area), what.constData());
    }
    // The mouse holds a key down the same way.
    QTest::mousePress(Form1->CoolButtons[12], Qt::LeftButton);
    // CoolButtons[12] is area 13, the OK key.
    QVERIFY(Form1->CoolButtons[12]->isDown());
    QTest::mouseRelease(Form1->CoolButtons[12], Qt::LeftButton);
    QVERIFY(!Form1->CoolButtons[12]->isDown());
}

// Ctrl+P is the power key, area 30, at CoolButtons[29]. It sends 0x18 and hides the main window
// instead of holding its area down.
void KeyboardKeysTest::powerKeyWithCtrl()
{
    typeKey(Qt::Key_P, Qt::ControlModifier);

    QCOMPARE(m_device.receive(3), keyFrame(0x18));
    QVERIFY(!Form1->CoolTrayIcon1->MainWindowShown());
    QVERIFY(!Form1->CoolButtons[29]->isDown());
}

void KeyboardKeysTest::heldKeyRepeatsOnceTheDesktopRepeatsIt()
{
    // irsend is needed to send the marker keys through the remote control socket; the case is
    // skipped when it is missing.
    const QString noIrsend = missingTool(u"irsend"_s, u"lirc"_s);
    KALVENTO_REQUIRE(noIrsend.isEmpty(), noIrsend);
    // The first press sends one frame at once and holds Right, which is area 17 at
    // CoolButtons[16].
    pressKey(Qt::Key_Right);
    QCOMPARE(m_device.receive(3), keyFrame(0x1C));
    QVERIFY(Form1->CoolButtons[16]->isDown());

    // The desktop's repeats, however many, start the handset's own pace.
    for (int i = 0; i < 5; ++i) {
        // A release comes before each press, and both are marked autoRepeat, in the order the
        // desktop delivers a repeat.
        releaseKey(Qt::Key_Right, {}, true);
        pressKey(Qt::Key_Right, {}, true);
    }
    QByteArray received;
    // Collects everything that arrives until at least four frames of three bytes are in, waiting
    // up to five seconds.
    QTRY_VERIFY_WITH_TIMEOUT((received += m_device.receiveAvailable()).size() >= 3 * 4, 5000);
    // received.size() / 3 frames, all of them Right: the repeats brought no other key.
    QCOMPARE(received, keyFrames(QByteArray(received.size() / 3, '\x1C')));
    QVERIFY(Form1->CoolButtons[16]->isDown());

    releaseKey(Qt::Key_Right);
    QVERIFY(!Form1->CoolButtons[16]->isDown());
    // Once released, it repeats no more: between two keys sent through the socket, paced wider
    // than the repeats, no frame of it comes.
    const ClientRun markers = runClient(u"irsend"_s, {u"-d"_s, RemoteControlSocket::path(), u"SEND_ONCE"_s,
                                                      u"kalvento"_s, u"KEY_5"_s, u"KEY_6"_s});
    QCOMPARE(markers.exitCode, 0);
    received = m_device.receiveAvailable();
    // The two markers must be the last six bytes, with nothing between them.
    QVERIFY2(received.endsWith(keyFrames("\x05\x06")), received.toHex(' ').constData());
    // chopped(6) drops the two markers. What is left must be Right frames only, all of them sent
    // before the release; size / 3 - 2 counts them.
    QCOMPARE(received.chopped(6), keyFrames(QByteArray(received.size() / 3 - 2, '\x1C')));

    // A key pressed next takes over from a held one at once.
    pressKey(Qt::Key_Up);
    pressKey(Qt::Key_Down);
    // CoolButtons[13] is Up (area 14) and CoolButtons[14] is Down (area 15): Down's press released
    // Up at once.
    QVERIFY(!Form1->CoolButtons[13]->isDown());
    QVERIFY(Form1->CoolButtons[14]->isDown());
    releaseKey(Qt::Key_Up);  // no longer the one held: changes nothing
    QVERIFY(Form1->CoolButtons[14]->isDown());
    releaseKey(Qt::Key_Down);
    QVERIFY(!Form1->CoolButtons[14]->isDown());
}

void KeyboardKeysTest::powerKeyDoesNotRepeat()
{
    // The power key goes once however long it is held; the repeats that come while it waits, or
    // after, press nothing.
    pressKey(Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(m_device.receive(3), keyFrame(0x18));
    // Marked as repeats and sent while the power key still waits. They must send no second 0x18.
    pressKey(Qt::Key_P, Qt::ControlModifier, true);
    pressKey(Qt::Key_P, Qt::ControlModifier, true);
    releaseKey(Qt::Key_P, Qt::ControlModifier);
    // Brings back the window that the power key hid, so clickKeyArea can press a key. Its 0x09
    // being the next frame shows that the repeats and the release sent nothing.
    Form1->CoolTrayIcon1->ShowMainWindow();
    clickKeyArea(9);
    QCOMPARE(m_device.receive(3), keyFrame(0x09));
}

void KeyboardKeysTest::failedPressLetsGo()
{
    MessageBoxCatcher catcher;
    // COM21 selects device 2, MissingDevice, so every send fails.
    Form1->COM21->trigger();  // a port that does not open

    pressKey(Qt::Key_Up);
    // The failed send shows exactly one message box and leaves Up (CoolButtons[13]) released.
    QCOMPARE(catcher.boxes().size(), 1);
    QVERIFY(!Form1->CoolButtons[13]->isDown());
    // The desktop's repeats of the key let go of do not start a hold of their own.
    pressKey(Qt::Key_Up, {}, true);
    pressKey(Qt::Key_Up, {}, true);
    QVERIFY(!Form1->CoolButtons[13]->isDown());
    // Still one box: the repeats did not try to send again.
    QCOMPARE(catcher.boxes().size(), 1);
    releaseKey(Qt::Key_Up);
}

void KeyboardKeysTest::lostFocusLetsGo()
{
    pressKey(Qt::Key_Left);
    QCOMPARE(m_device.receive(3), keyFrame(0x1B));
    QVERIFY(Form1->CoolButtons[15]->isDown());

    // The ActivationChange is sent directly, without a real focus change, and Form1 must release
    // the held Left key (area 16, CoolButtons[15]) on it.
    QEvent deactivated(QEvent::ActivationChange);
    QApplication::sendEvent(Form1, &deactivated);

    QVERIFY(!Form1->CoolButtons[15]->isDown());
    // A repeat after the release still presses nothing; the 9 frame that comes next proves it.
    pressKey(Qt::Key_Left, {}, true);
    clickKeyArea(9);
    QCOMPARE(m_device.receive(3), keyFrame(0x09));
}

void KeyboardKeysTest::keysNameTheirKeyboardKeys_data()
{
    // The accessible descriptions say the same: tst_accessibility.
    QTest::addColumn<int>("area");
    QTest::addColumn<QString>("toolTip");

    // Each tip is the key's legend, an em dash, and its keyboard keys joined by "or". TV/SAT names
    // T even though it sends nothing.
    QTest::newRow("OK") << 13 << u"OK \u2014 Return or Enter"_s;
    QTest::newRow("5") << 5 << u"5 \u2014 5"_s;
    QTest::newRow("cross") << 18 << u"Cross \u2014 Escape"_s;
    QTest::newRow("A") << 23 << u"A \u2014 A or F1"_s;
    QTest::newRow("mute") << 28 << u"Mute \u2014 F8 or Mute"_s;
    QTest::newRow("TV/SAT") << 29 << u"TV/SAT \u2014 T"_s;
    QTest::newRow("power") << 30 << u"Power \u2014 Ctrl+P"_s;
}

void KeyboardKeysTest::keysNameTheirKeyboardKeys()
{
    QFETCH(int, area);
    QFETCH(QString, toolTip);
    // Areas start at 1 and CoolButtons starts at 0.
    TCoolButton *key = Form1->CoolButtons[area - 1];

    // Resting the pointer on the key shows its tool tip.
    const QPoint middle = key->rect().center();
    // A ToolTip help event at the key's middle, carrying the global position the tip is placed at,
    // as Qt sends when the pointer rests there.
    QHelpEvent rest(QEvent::ToolTip, middle, key->mapToGlobal(middle));
    QApplication::sendEvent(key, &rest);
    // Polled, because the tip may show only after the event loop runs.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), toolTip);
    // Hidden again, so the next row starts with no tip showing.
    QToolTip::hideText();
}

void KeyboardKeysTest::menuListsTheKeyboardKeys()
{
    // Beside the menu's items, before its last separator; every key, none of them acting.
    const QList<QAction *> items = Form1->PopupMenu1->actions();
    // The submenu's own action sits immediately before Exit2 in the popup menu.
    QCOMPARE(items.indexOf(Form1->KeyboardKeysMenu->menuAction()), items.indexOf(Form1->Exit2) - 1);
    QCOMPARE(Form1->KeyboardKeysMenu->title(), u"Keyboard keys"_s);
    const QList<QAction *> keys = Form1->KeyboardKeysMenu->actions();
    // One disabled entry per area, in area order: entry 0 is area 1, entry 12 is OK (area 13) and
    // entry 29 is the power key.
    QCOMPARE(keys.size(), 30);
    for (const QAction *key : keys)
        QVERIFY(!key->isEnabled());
    // QMenu shows the text after the tab in the shortcut column, so the keyboard keys line up at
    // the right.
    QCOMPARE(keys[0]->text(), u"1\t1"_s);
    QCOMPARE(keys[12]->text(), u"OK\tReturn or Enter"_s);
    QCOMPARE(keys[29]->text(), u"Power\tCtrl+P"_s);
}

KALVENTO_TEST_MAIN(KeyboardKeysTest)

#include "tst_keyboard_keys.moc"
