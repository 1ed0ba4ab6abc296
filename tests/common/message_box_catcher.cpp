#include "message_box_catcher.h"

#include <QApplication>

MessageBoxCatcher::MessageBoxCatcher()
{
    // A modal box runs its own event loop, in which this timer keeps firing.
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxCatcher::answerOpenBox);
    m_timer.start();
}

QStringList MessageBoxCatcher::texts() const
{
    QStringList texts;
    for (const CaughtMessageBox &box : m_boxes)
        texts.append(box.text);
    return texts;
}

void MessageBoxCatcher::answerOpenBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    m_boxes.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
    box->done(QMessageBox::Ok);
}
