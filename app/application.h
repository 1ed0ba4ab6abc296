#pragma once
// The application object: its title, the windows it creates and owns, the message loop, and
// the order in which everything ends.

#include "app/failure_display.h"

#include <QApplication>
#include <QStringView>
#include <QWidget>

#include <memory>
#include <vector>

class QIcon;
class TerminationSignals;

// The program's title: the caption of the failure display and of the handset window.
inline constexpr QStringView ProgramTitle = u"Kalvento";

class TApplication : public QApplication {
    Q_OBJECT
public:
    // Call before constructing: a program cannot place its own windows under Wayland, and the
    // handset's saved position and its dragging depend on that, so unless the user has chosen a
    // platform the program runs on X11 (XWayland) there.
    static void PreferX11OnWayland();
    // Call first of all: from here on SIGTERM, SIGHUP and SIGINT end the program, at once until
    // the application object exists and in order after (see TerminationSignals), also while
    // something at start-up waits, such as a display that does not answer.
    static void InstallTerminationHandlers();
    // Call before constructing, for "--headless": the program runs on Qt's offscreen platform,
    // whatever the environment names, so it needs no display; Run shows no window, the tray
    // icon stays out of any notification area, and failures go to standard error instead of a
    // message box (FailureDisplay::showOnStandardError).
    static void ServeHeadless();
    static bool IsHeadless();
    // Whether the window system tells a program where its windows lie. Under Wayland it does
    // not: the compositor places them, and a window's position reads as (0, 0) wherever it shows.
    static bool WindowPositionsKnown();

    TApplication(int &argc, char **argv);
    // Destroys the windows in the order they were created: the handset first, which closes the
    // serial port (ending its event thread) before the console goes.
    ~TApplication() override;

    // The caption of the failure display and the label of the taskbar entry.
    void SetTitle(const QString &title);
    // The icon of the program's windows and its taskbar entry.
    void SetIcon(const QIcon &icon);

    // Creates a window of class Form into reference. The reference is set before the window's
    // creation handler (FormCreate, when the class has one) runs; a failure in that handler is
    // shown and creation goes on. The first window created is the main window.
    template <typename Form>
    void CreateForm(Form *&reference);

    // Shows the main window (not when headless) and runs the message loop until Terminate, then
    // tells the service manager that the program stops. After a Terminate made before it (while a
    // start-up failure was shown), or a termination signal that came before it, it returns at
    // once, showing nothing.
    void Run();
    // Ends the program's run without running any close handler: the message loop and every
    // loop running inside it (a modal box's) when it runs; before it runs, the loops of the
    // modal boxes showing, and Run does not start the message loop.
    void Terminate();

    // Destroys the windows now (see the destructor); for whoever must end before the object does.
    void DestroyForms();

private:
    void adoptForm(QWidget *form);
    QWidget *mainForm() const { return m_forms.empty() ? nullptr : m_forms.front().get(); }

    std::vector<std::unique_ptr<QWidget>> m_forms;
    bool m_running = false;
    bool m_terminated = false;  // a Terminate not yet answered by the end of a Run
    std::unique_ptr<TerminationSignals> m_terminationSignals;
};

// The one application object.
TApplication *Application();

template <typename Form>
void TApplication::CreateForm(Form *&reference)
{
    reference = new Form;
    adoptForm(reference);
    if constexpr (requires { reference->FormCreate(); })
        FailureDisplay::runHandler([&] { reference->FormCreate(); });
}
