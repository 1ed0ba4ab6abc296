#include "message_box_catcher.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

using namespace Qt::StringLiterals;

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
    // The informative text's label exists once there is such a text.
    const auto *detailLabel = box->findChild<QLabel *>(u"qt_msgbox_informativelabel"_s);
    m_boxes.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                    box->informativeText(), box->textFormat(),
                    detailLabel ? detailLabel->textFormat() : Qt::AutoText});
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
