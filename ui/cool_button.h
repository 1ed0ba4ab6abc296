#pragma once
// An invisible key area over a key painted on a skin. It draws nothing in any state and shows a
// pointing hand. A left press keeps the mouse until the release; the click happens when the
// release lands inside the area. A double-click counts as a second press, so it clicks twice.
// Other buttons pass to the window beneath. To accessibility clients it is a button named by its
// key's legend (the window sets the name), whose press action clicks it.

#include <QWidget>

class TCoolButton : public QWidget {
    Q_OBJECT
public:
    TCoolButton(const QRect &geometry, QWidget *parent);

    // Clicks the area, as a left click inside it does.
    void click();

Q_SIGNALS:
    void OnClick();

protected:
    void paintEvent(QPaintEvent *) override {}
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};
