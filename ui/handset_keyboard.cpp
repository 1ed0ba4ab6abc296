#include "ui/handset_keyboard.h"

#include "control/key_table.h"
#include "control/remote_command.h"
#include "ui/keyboard_keys.h"

HandsetKeyboard::HandsetKeyboard(QObject *parent)
    : QObject(parent)
{
    // Started again only once a press has run: a press that takes long (a message box) is never
    // followed by the repeats that fell due meanwhile.
    m_repeat.setSingleShot(true);
    m_repeat.setInterval(RemoteCommand::HoldRepeatMs);
    connect(&m_repeat, &QTimer::timeout, this, &HandsetKeyboard::repeat);
}

bool HandsetKeyboard::keyPressed(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    if (autoRepeat) {
        if (key != m_heldKey)
            return KeyboardKeys::areaOf(key, modifiers).has_value();
        // The desktop says the key is held: from now on it repeats at the handset's pace.
        if (!m_repeat.isActive() && KeyTable::repeatsWhenHeld(KeyTable::byArea(m_heldArea)))
            repeat();
        return true;
    }
    const std::optional<int> area = KeyboardKeys::areaOf(key, modifiers);
    if (!area)
        return false;
    letGo();
    m_heldKey = key;
    m_heldArea = *area;
    Q_EMIT KeyDown(m_heldArea);
    Q_EMIT KeyPress(m_heldArea);
    return true;
}

bool HandsetKeyboard::keyReleased(int key, bool autoRepeat)
{
    if (key != m_heldKey || m_heldKey == 0)
        return false;
    if (!autoRepeat)
        letGo();
    return true;
}

void HandsetKeyboard::letGo()
{
    m_repeat.stop();
    if (m_heldArea == 0)
        return;
    const int area = m_heldArea;
    m_heldKey = 0;
    m_heldArea = 0;
    Q_EMIT KeyUp(area);
}

void HandsetKeyboard::repeat()
{
    const int area = m_heldArea;
    Q_EMIT KeyPress(area);
    // Unless the press let go of the key, or another key took its place.
    if (m_heldArea == area && area != 0)
        m_repeat.start();
}
