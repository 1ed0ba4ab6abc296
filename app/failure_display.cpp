#include "app/failure_display.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace FailureDisplay {

QString messageText(const QString &failureText)
{
    if (!failureText.isEmpty() && failureText.back() > u'.')
        return failureText + u'.';
    return failureText;
}

void show(const QString &failureText)
{
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();

    const QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                    messageText(failureText), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    if (previouslyActive)
        previouslyActive->activateWindow();
}

void showCurrentException() noexcept
{
    try {
        try {
            throw;
        } catch (const std::exception &failure) {
            show(QString::fromUtf8(failure.what()));
        } catch (...) {
            show(u"Unknown failure"_s);
        }
    } catch (...) {
        // Showing the failure failed itself (out of memory); nothing is left to tell the user.
    }
}

} // namespace FailureDisplay
