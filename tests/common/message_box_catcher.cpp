#include "message_box_catcher.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

// The lines a label of plain text shows: its text's lines, each broken where the label's word
// wrap breaks it at the label's width.
QStringList linesShown(const QLabel &label)
{
    QStringList lines;
    QTextOption option;
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    for (const QString &paragraph : label.text().split(u'\n')) {
        QTextLayout layout(paragraph, label.font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label.contentsRect().width());
            // Without the space a break leaves at the line's end.
            QString text = paragraph.mid(line.textStart(), line.textLength());
            while (line.textStart() + line.textLength() < paragraph.size() && text.endsWith(u' '))
                text.chop(1);
            lines.append(text);
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace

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
                    detailLabel ? detailLabel->textFormat() : Qt::AutoText, {}});
    // The box is shown before its exec() starts its event loop: answered now, it would be hidden
    // with nobody to end that loop. Queued, the answer runs inside the loop and ends it.
    // (A box deleted meanwhile takes the queued answer with it.)
    // Its labels have their final sizes by then, too.
    QMetaObject::invokeMethod(
        box, [this, box, index = m_boxes.size() - 1] {
            if (const auto *label = box->findChild<QLabel *>(u"qt_msgbox_informativelabel"_s))
                m_boxes[index].detailLinesShown = linesShown(*label);
            if (box->isVisible())
                box->done(QMessageBox::Ok);
        },
        Qt::QueuedConnection);
    return false;
}
