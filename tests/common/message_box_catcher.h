#pragma once
// Answers the program's modal message boxes while a test runs and records what they showed, so
// that failures can be checked through the real failure display.

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

struct CaughtMessageBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

class MessageBoxCatcher : public QObject {
public:
    MessageBoxCatcher();

    const QList<CaughtMessageBox> &boxes() const { return m_boxes; }
    QStringList texts() const;
    void clear() { m_boxes.clear(); }

private:
    void answerOpenBox();

    QTimer m_timer;
    QList<CaughtMessageBox> m_boxes;
};
