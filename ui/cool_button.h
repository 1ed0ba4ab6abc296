#pragma once
// An invisible key area over a key painted on a skin. It draws nothing in any state and shows a
// pointing hand. A left press keeps the mouse until the release; the click happens when the
// release lands inside the area. A double-click counts as a second press, so it clicks twice.
// Other buttons pass to the window beneath. While the left button holds it, or the window holds
// it down for a keyboard key, the area is down: accessibility clients see it pressed. To them it
// is a button named by its key's legend (the window sets the name), whose press action clicks it.

#include <QWidget>

class TCoolButton : public QWidget {
    Q_OBJECT
public:
    TCoolButton(const QRect &geometry, QWidget *parent);

    // Clicks the area, as a left click inside it does.
    void click();

    // Down while a press holds it: the left button's, or the keyboard key's the window follows.
    bool isDown() const { return m_pressed || m_heldByKeyboard; }
    void setHeldByKeyboard(bool held);

Q_SIGNALS:
    void OnClick();

protected:
    void paintEvent(QPaintEvent *) override {}
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void downChanged(bool wasDown);

    bool m_pressed = false;
    bool m_heldByKeyboard = false;
};
