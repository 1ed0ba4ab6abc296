#include "app/application.h"

#include "app/failure_display.h"
#include "app/service_manager.h"
#include "app/termination_signals.h"

#include <QDialog>
#include <QIcon>

using namespace Qt::StringLiterals;

namespace {

bool g_headless = false;

} // namespace

void TApplication::PreferX11OnWayland()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    const bool wayland = qgetenv("XDG_SESSION_TYPE") == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (wayland)
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");  // Wayland still serves when XWayland is missing
}

void TApplication::ServeHeadless()
{
    g_headless = true;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    FailureDisplay::showOnStandardError();
}

bool TApplication::IsHeadless()
{
    return g_headless;
}

void TApplication::InstallTerminationHandlers()
{
    TerminationSignals::installHandlers();
}

bool TApplication::WindowPositionsKnown()
{
    // Qt's Wayland platforms are all named so: wayland, wayland-egl, wayland-xcomposite-glx...
    return !QGuiApplication::platformName().startsWith(u"wayland"_s);
}

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , m_terminationSignals(std::make_unique<TerminationSignals>([this] { Terminate(); }))
{
    // The handset's close decides when the program ends, not the last window to close.
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication()
{
    DestroyForms();
}

void TApplication::SetTitle(const QString &title)
{
    setApplicationDisplayName(title);
}

void TApplication::SetIcon(const QIcon &icon)
{
    setWindowIcon(icon);
}

void TApplication::adoptForm(QWidget *form)
{
    m_forms.emplace_back(form);
}

void TApplication::Run()
{
    // A Terminate made while a failure was shown during start-up ends the run before it begins,
    // and so does a termination signal that no loop has answered yet.
    m_terminationSignals->answerPending();
    if (!m_terminated) {
        QWidget *main = g_headless ? nullptr : mainForm();
        if (main) {
            main->show();
            main->raise();
            main->activateWindow();
        }
        m_running = true;
        exec();
        m_running = false;
        ServiceManager::notify(ServiceManager::Stopping);
    }
    m_terminated = false;
}

void TApplication::Terminate()
{
    m_terminated = true;
    // Not quit(): that would first send every window a close request, running close handlers.
    // exit() ends the message loop and every loop inside it, but only while the message loop
    // runs: before, Qt would end the next loop to start at once, a modal box's among them.
    if (m_running) {
        exit(0);
        return;
    }
    // Before the message loop, the only loops are those of modal boxes: a failure shown while
    // the windows are created.
    for (QWidget *window : topLevelWidgets()) {
        auto *box = qobject_cast<QDialog *>(window);
        if (box && box->isVisible() && box->isModal())
            box->done(QDialog::Rejected);
    }
}

void TApplication::DestroyForms()
{
    for (auto &form : m_forms)
        form.reset();
    m_forms.clear();
}

TApplication *Application()
{
    return static_cast<TApplication *>(QCoreApplication::instance());
}

#include "moc_application.cpp"
