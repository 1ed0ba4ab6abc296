#pragma once
// The factory that QAccessible::installFactory takes, for a widget class and its accessible
// interface: Qt asks it with the name of each class of an object in turn, most derived first, so
// the interface serves Widget and every class derived from it. Installing it again changes
// nothing; install it before anything asks for a Widget's interface (Qt keeps the first answer).

#include <QAccessibleInterface>
#include <QString>

template <typename Widget, typename Interface>
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className != QLatin1StringView(Widget::staticMetaObject.className()))
        return nullptr;
    return new Interface(static_cast<Widget *>(object));
}
