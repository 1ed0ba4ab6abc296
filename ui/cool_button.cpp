#include "ui/cool_button.h"

#include "ui/accessible_factory.h"
#include "ui/cool_button_accessible.h"

#include <QAccessible>
#include <QMouseEvent>

TCoolButton::TCoolButton(const QRect &geometry, QWidget *parent)
    : QWidget(parent)
{
    // Before anything asks for the area's accessible interface.
    QAccessible::installFactory(&accessibleFactory<TCoolButton, TCoolButtonAccessible>);
    setGeometry(geometry);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TCoolButton::click()
{
    Q_EMIT OnClick();
}

void TCoolButton::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes Qt deliver every move and the release here until the button is
    // up, so no other key area and no window move starts meanwhile.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool wasDown = isDown();
    m_pressed = true;
    downChanged(wasDown);
}

void TCoolButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

void TCoolButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const bool releasedInside = m_pressed && rect().contains(event->position().toPoint());
    const bool wasDown = isDown();
    m_pressed = false;
    downChanged(wasDown);
    if (releasedInside)
        click();
}

void TCoolButton::setHeldByKeyboard(bool held)
{
    const bool wasDown = isDown();
    m_heldByKeyboard = held;
    downChanged(wasDown);
}

void TCoolButton::downChanged(bool wasDown)
{
    if (isDown() == wasDown)
        return;
    QAccessible::State pressed;
    pressed.pressed = true;
    QAccessibleStateChangeEvent change(this, pressed);
    QAccessible::updateAccessibility(&change);
}

#include "moc_cool_button.cpp"
