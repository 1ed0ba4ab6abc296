#pragma once
// What accessibility clients (screen readers, AT-SPI test tools) see of a key area: a button with
// the name and description the window gave it, pressed while it is down, whose press action
// clicks it.

#include <QAccessibleWidget>

class TCoolButton;

class TCoolButtonAccessible : public QAccessibleWidget {
public:
    explicit TCoolButtonAccessible(TCoolButton *button);

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
};
