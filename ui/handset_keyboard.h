#pragma once
// The keyboard on the handset: turns the key events the handset receives into presses of its
// key areas, by the keyboard key table (KeyboardKeys). A keyboard key goes down and presses its
// area once, as a click does, and holds the area down until it comes up.
//
// Held, it repeats as a held handset key does (and as SEND_START holds one): the area is pressed
// again every RemoteCommand::HoldRepeatMs until the key comes up. The repeating starts when the
// desktop starts repeating the key, after the delay the user set for the keyboard, so a short tap
// never sends twice; from then on the pace is the handset's, not the desktop's typing rate. The
// power key never repeats. A repeat is not due while a press still runs (a message box, the power
// key's wait). It knows no window: the window acts on its signals.

#include <QObject>
#include <QTimer>

class HandsetKeyboard : public QObject {
    Q_OBJECT
public:
    explicit HandsetKeyboard(QObject *parent = nullptr);

    // A key went down, or the desktop repeats it (autoRepeat). False when it is no handset key.
    bool keyPressed(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    // A key came up; the desktop's repeats send some with autoRepeat, which change nothing.
    // False when it is not the key held.
    bool keyReleased(int key, bool autoRepeat);
    // Lets go of the held key without its release: the handset lost the keyboard, or a press
    // failed. The key presses nothing more until it goes down again.
    void letGo();

    // The key area held down; 0 for none.
    int heldArea() const { return m_heldArea; }

Q_SIGNALS:
    void KeyDown(int area);
    // On the way down, then at each repeat.
    void KeyPress(int area);
    void KeyUp(int area);

private:
    void repeat();

    int m_heldKey = 0;    // the Qt key held down, 0 for none
    int m_heldArea = 0;
    QTimer m_repeat;
};
