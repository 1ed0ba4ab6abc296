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
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    else
        event->ignore();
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
    m_pressed = false;
    if (releasedInside)
        click();
}

#include "moc_cool_button.cpp"
