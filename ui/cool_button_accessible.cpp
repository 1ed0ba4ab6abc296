/*
 * Reports a TCoolButton as a button whose pressed state is read from isDown at each query. Its
 * press action is listed first, ahead of the base actions. doAction sends that press to click, and
 * every other action name to the base.
 */
#include "ui/cool_button_accessible.h"

#include "ui/cool_button.h"

TCoolButtonAccessible::TCoolButtonAccessible(TCoolButton *button)
    : QAccessibleWidget(button, QAccessible::Button)
{
}

QAccessible::State TCoolButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.pressed = static_cast<const TCoolButton *>(widget())->isDown();
    return state;
}

QStringList TCoolButtonAccessible::actionNames() const
{
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void TCoolButtonAccessible::doAction(const QString &actionName)
{
    if (actionName != pressAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // A disabled area takes no click.
    if (widget()->isEnabled())
        static_cast<TCoolButton *>(widget())->click();
}
