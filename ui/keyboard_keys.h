#pragma once
// The keyboard's keys for the handset's keys: which keyboard key presses which key area while
// the handset has the focus, and how each is written for the user (tool tips, the menu, the
// documentation). One table; every key area has at least one keyboard key.

#include <QList>
#include <QString>
#include <QStringView>
#include <Qt>

#include <optional>
#include <span>

struct KeyboardKey {
    int area = 0;                          // the key area it presses: CoolButton<area>, 1 to 30
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;       // besides Shift and the keypad, which never count
    QStringView shown;                     // how the user reads it, e.g. u"Return", u"Ctrl+P"
};

namespace KeyboardKeys {

// Every keyboard key, in key-area order.
std::span<const KeyboardKey> keys();

// The key area the keyboard key presses; none for a key the handset does not take. Shift and
// the keypad modifier are ignored (a capital P is P, the keypad's 5 is 5); any other modifier
// must be the one the table names, so Ctrl+5 presses nothing and only Ctrl+P is the power key.
std::optional<int> areaOf(int key, Qt::KeyboardModifiers modifiers);

// The keyboard keys of a key area as the user reads them, e.g. "Return or Enter".
QString shownFor(int area);

// What a key area's tool tip and accessible description say: its legend or name, a dash and
// its keyboard keys, e.g. "OK — Return or Enter".
QString withKeyboardKeys(QStringView what, int area);

} // namespace KeyboardKeys
