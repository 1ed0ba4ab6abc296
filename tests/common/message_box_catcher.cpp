#include "message_box_catcher.h"

#include <QApplication>
#include <QEvent>

MessageBoxCatcher::MessageBoxCatcher()
{
    QApplication::instance()->installEventFilter(this);
}

MessageBoxCatcher::~MessageBoxCatcher()
{
    QApplication::instance()->removeEventFilter(this);
}

QStringList MessageBoxCatcher::texts() const
{
    QStringList texts;
    for (const CaughtMessageBox &box : m_boxes)
        texts.append(box.text);
    return texts;
}

bool MessageBoxCatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || event->spontaneous())
        return false;
    auto *box = qobject_cast<QMessageBox *>(watched);
    if (!box)
        return false;
    m_boxes.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                    box->informativeText()});
    // The box is shown before its exec() starts its event loop: answered now, it would be hidden
    // with nobody to end that loop. Queued, the answer runs inside the loop and ends it.
    // (A box deleted meanwhile takes the queued answer with it.)
    QMetaObject::invokeMethod(
        box, [box] {
            if (box->isVisible())
                box->done(QMessageBox::Ok);
        },
        Qt::QueuedConnection);
    return false;
}
