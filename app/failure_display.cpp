#include "app/failure_display.h"

#include "app/terminal_message.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace FailureDisplay {

namespace {

DetailWriter &detailWriter()
{
    static DetailWriter writer;
    return writer;
}

FailureListener &failureListener()
{
    static FailureListener listener;
    return listener;
}

constexpr QStringView UnknownFailure = u"Unknown failure";

FailureCollector *g_collector = nullptr;  // the innermost one living, GUI thread only
bool g_onStandardError = false;

void writeToStandardError(const QString &message, const QString &detail)
{
    TerminalMessage::write(detail.isEmpty() ? message : message + u'\n' + detail);
}

// The detail's writer breaks its lines itself, so that a path stays whole on its line: rather
// than wrapping them again, the label is made as wide as the widest line, as long as the screen
// has room for it.
void keepLinesWhole(QLabel &label)
{
    const QFontMetrics metrics(label.font());
    int widest = 0;
    for (const QString &line : label.text().split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QScreen *screen = label.screen();
    if (screen && widest > screen->availableGeometry().width() * 3 / 4)
        return;
    label.setWordWrap(false);
    label.setMinimumWidth(widest + label.contentsMargins().left() + label.contentsMargins().right());
}

} // namespace

void showOnStandardError()
{
    g_onStandardError = true;
}

void setDetailWriter(DetailWriter writer)
{
    detailWriter() = std::move(writer);
}

void setFailureListener(FailureListener listener)
{
    failureListener() = std::move(listener);
}

QString messageText(const QString &failureText)
{
    if (!failureText.isEmpty() && failureText.back() > u'.')
        return failureText + u'.';
    return failureText;
}

FailureCollector::FailureCollector()
    : m_outer(std::exchange(g_collector, this))
    , m_loopLevel(QThread::currentThread()->loopLevel())
{
}

FailureCollector::~FailureCollector()
{
    g_collector = m_outer;
}

void show(const QString &failureText, const QString &detail)
{
    // A failure without a text must not pass for success.
    const QString message = messageText(failureText.isEmpty() ? UnknownFailure.toString() : failureText);
    if (const FailureListener &listener = failureListener())
        listener(message);
    // Without a screen, standard error is where the program's failures are seen: a caller's too.
    if (g_onStandardError)
        writeToStandardError(message, detail);
    if (g_collector && g_collector->m_loopLevel == QThread::currentThread()->loopLevel()) {
        if (g_collector->m_firstFailure.isEmpty())
            g_collector->m_firstFailure = message;
        return;
    }
    if (g_onStandardError)
        return;
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();

    const QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(detail);
    // A path from the settings file is text, never markup.
    if (auto *detailLabel = box.findChild<QLabel *>(u"qt_msgbox_informativelabel"_s)) {
        detailLabel->setTextFormat(Qt::PlainText);
        keepLinesWhole(*detailLabel);
    }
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
            const DetailWriter &writeDetail = detailWriter();
            show(QString::fromUtf8(failure.what()), writeDetail ? writeDetail(failure) : QString());
        } catch (...) {
            show(UnknownFailure.toString());
        }
    } catch (...) {
        // Showing the failure failed itself (out of memory); nothing is left to tell the user.
    }
}

} // namespace FailureDisplay
