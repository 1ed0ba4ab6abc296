#include "app/application.h"

#include "app/termination_signals.h"

#include <QIcon>

using namespace Qt::StringLiterals;

void TApplication::PreferX11OnWayland()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    const bool wayland = qgetenv("XDG_SESSION_TYPE") == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (wayland)
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");  // Wayland still serves when XWayland is missing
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
    if (QWidget *main = mainForm()) {
        main->show();
        main->raise();
        main->activateWindow();
    }
    m_running = true;
    exec();
    m_running = false;
}

void TApplication::Terminate()
{
    // Not quit(): that would first send every window a close request, running close handlers.
    // And only while the loop runs: Qt would otherwise end the next loop to start at once.
    if (m_running)
        exit(0);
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
