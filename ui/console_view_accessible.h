#pragma once
// What accessibility clients (screen readers, AT-SPI test tools) see of the console's text area:
// read-only text of many lines with the view's selection, read through the text interface a piece
// at a time. The text is the view's toPlainText(), every line followed by a line break; offsets
// count its characters. Words, lines and the like around an offset come from the interface's own
// helpers, which build the whole text for each request: only a client that asks pays for it.

#include <QAccessibleWidget>

class ConsoleView;

class ConsoleViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ConsoleViewAccessible(ConsoleView *view);

    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    using QAccessibleWidget::text;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;

    // One selection at most, the view's.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;

    // Places on the screen and text attributes are not offered: the text has no attributes, and
    // where a character shows is the view's layout, made only for the rows on screen.
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    ConsoleView *view() const;
};
