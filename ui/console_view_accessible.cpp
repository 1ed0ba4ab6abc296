/*
 * Presents a ConsoleView to accessibility clients as editable text with the read-only flag, and
 * forwards the text interface to the view's offset methods. The interface covers reading,
 * selection and the cursor. interface_cast hands out this same object as its text interface. Every
 * cursor move is stored as an empty selection at that offset.
 */
#include "ui/console_view_accessible.h"

#include "ui/console_view.h"

#include <tuple>

ConsoleViewAccessible::ConsoleViewAccessible(ConsoleView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

ConsoleView *ConsoleViewAccessible::view() const
{
    // The constructor takes only a ConsoleView, so the widget it wraps is one.
    return static_cast<ConsoleView *>(widget());
}

QAccessible::State ConsoleViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // These flags are added to the widget's own state, such as focus and visibility.
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

void *ConsoleViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast is to the interface base, so the returned pointer addresses that subobject of this
    // object under multiple inheritance.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString ConsoleViewAccessible::text(int startOffset, int endOffset) const
{
    return view()->text(startOffset, endOffset);
}

int ConsoleViewAccessible::characterCount() const
{
    return view()->characterCount();
}

void ConsoleViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // Only index 0 exists. Any other index, or no selection, reports the range 0 to 0.
    if (selectionIndex == 0 && view()->hasSelectedText())
        std::tie(*startOffset, *endOffset) = view()->selectionOffsets();
}

int ConsoleViewAccessible::selectionCount() const
{
    return view()->hasSelectedText() ? 1 : 0;
}

void ConsoleViewAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void ConsoleViewAccessible::removeSelection(int selectionIndex)
{
    // Removing the selection collapses it to an empty one at the cursor, through
    // setCursorPosition.
    if (selectionIndex == 0)
        setCursorPosition(cursorPosition());
}

void ConsoleViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        view()->selectOffsets(startOffset, endOffset);
}

int ConsoleViewAccessible::cursorPosition() const
{
    return view()->cursorOffset();
}

void ConsoleViewAccessible::setCursorPosition(int position)
{
    view()->selectOffsets(position, position);
}

QRect ConsoleViewAccessible::characterRect(int) const
{
    return {};
}

int ConsoleViewAccessible::offsetAtPoint(const QPoint &) const
{
    return -1;
}

void ConsoleViewAccessible::scrollToSubstring(int, int) {}

QString ConsoleViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}
