#include "ui/keyboard_keys.h"

#include "ui/handset_layout.h"

#include <QStringList>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr Qt::KeyboardModifiers NoModifier{};

// Keys people guess: the digits, Return for OK, the arrows, Escape for the cross, the first
// letter of a legend (INFO, PROGR, MENU, SERW, TV/SAT, Go to for the dot and arrow, A to E), the
// function keys for the lettered keys A to E, F8 for mute as Kodi takes it, and the keyboard's
// own mute key. The power key switches the box off and puts the program away: only with Ctrl.
constexpr auto KeyboardKeyRows = std::to_array<KeyboardKey>({
    {1, Qt::Key_1, NoModifier, u"1"},
    {2, Qt::Key_2, NoModifier, u"2"},
    {3, Qt::Key_3, NoModifier, u"3"},
    {4, Qt::Key_4, NoModifier, u"4"},
    {5, Qt::Key_5, NoModifier, u"5"},
    {6, Qt::Key_6, NoModifier, u"6"},
    {7, Qt::Key_7, NoModifier, u"7"},
    {8, Qt::Key_8, NoModifier, u"8"},
    {9, Qt::Key_9, NoModifier, u"9"},
    {10, Qt::Key_0, NoModifier, u"0"},
    {11, Qt::Key_I, NoModifier, u"I"},
    {12, Qt::Key_P, NoModifier, u"P"},
    {13, Qt::Key_Return, NoModifier, u"Return"},
    {13, Qt::Key_Enter, NoModifier, u"Enter"},
    {14, Qt::Key_Up, NoModifier, u"Up"},
    {15, Qt::Key_Down, NoModifier, u"Down"},
    {16, Qt::Key_Left, NoModifier, u"Left"},
    {17, Qt::Key_Right, NoModifier, u"Right"},
    {18, Qt::Key_Escape, NoModifier, u"Escape"},
    {19, Qt::Key_G, NoModifier, u"G"},
    {20, Qt::Key_S, NoModifier, u"S"},
    {21, Qt::Key_M, NoModifier, u"M"},
    {22, Qt::Key_Plus, NoModifier, u"+"},
    {23, Qt::Key_A, NoModifier, u"A"},
    {23, Qt::Key_F1, NoModifier, u"F1"},
    {24, Qt::Key_B, NoModifier, u"B"},
    {24, Qt::Key_F2, NoModifier, u"F2"},
    {25, Qt::Key_C, NoModifier, u"C"},
    {25, Qt::Key_F3, NoModifier, u"F3"},
    {26, Qt::Key_D, NoModifier, u"D"},
    {26, Qt::Key_F4, NoModifier, u"F4"},
    {27, Qt::Key_E, NoModifier, u"E"},
    {27, Qt::Key_F5, NoModifier, u"F5"},
    {28, Qt::Key_F8, NoModifier, u"F8"},
    {28, Qt::Key_VolumeMute, NoModifier, u"Mute"},
    {29, Qt::Key_T, NoModifier, u"T"},
    {30, Qt::Key_P, Qt::ControlModifier, u"Ctrl+P"},
});

// Every key area has a keyboard key, and the table runs in key-area order.
constexpr bool everyAreaInOrder()
{
    int area = 0;
    for (const KeyboardKey &key : KeyboardKeyRows) {
        if (key.area != area && key.area != area + 1)
            return false;
        area = key.area;
    }
    return area == HandsetLayout::KeyAreaCount;
}
static_assert(everyAreaInOrder(), "each key area needs a keyboard key, listed in key-area order");

// Modifiers that never tell keys apart: Shift (a capital letter, the plus key on most layouts)
// and the keypad (its digits, Enter and plus are the keys they show).
constexpr Qt::KeyboardModifiers IgnoredModifiers = Qt::ShiftModifier | Qt::KeypadModifier;

} // namespace

namespace KeyboardKeys {

std::span<const KeyboardKey> keys()
{
    return KeyboardKeyRows;
}

std::optional<int> areaOf(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers counted = modifiers & ~IgnoredModifiers;
    const auto found = std::find_if(KeyboardKeyRows.begin(), KeyboardKeyRows.end(), [&](const KeyboardKey &entry) {
        return entry.key == key && entry.modifiers == counted;
    });
    if (found == KeyboardKeyRows.end())
        return std::nullopt;
    return found->area;
}

QString shownFor(int area)
{
    QStringList shown;
    for (const KeyboardKey &key : KeyboardKeyRows) {
        if (key.area == area)
            shown.append(key.shown.toString());
    }
    return shown.join(u" or "_s);
}

QString withKeyboardKeys(QStringView what, int area)
{
    return u"%1 \u2014 %2"_s.arg(what, shownFor(area));
}

} // namespace KeyboardKeys
