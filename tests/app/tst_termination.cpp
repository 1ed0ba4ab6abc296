// The end of a session (SIGTERM, SIGHUP, SIGINT) ends the program whatever it shows: a failure
// shown during start-up, the failure shown when "Exit" cannot save, or nothing but the handset.
// The program is run here as its entry runs it, windows, message loop and all.

#include "link/com_port.h"
#include "program_fixture.h"
#include "pty_device.h"
#include "test_main.h"
#include "ui/form1.h"
#include "ui/form2.h"

#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace ProgramFixture;

namespace {

// Watches the whole application: raises the signal when a message box shows, and records the
// boxes and every close request that reaches the program's windows (each would run a close
// handler). A watchdog ends whatever still runs after a while, so that a program that does not
// end fails the test instead of hanging it.
class SessionEnd : public QObject {
public:
    explicit SessionEnd(int signal)
        : m_signal(signal)
    {
        qApp->installEventFilter(this);
        m_watchdog.setInterval(10000);
        connect(&m_watchdog, &QTimer::timeout, this, &SessionEnd::endWhatStillRuns);
        m_watchdog.start();
    }
    ~SessionEnd() override { qApp->removeEventFilter(this); }

    void raiseNow() { ::raise(m_signal); }

    int boxesShown = 0;
    QPointer<QMessageBox> lastBox;
    QStringList closeRequests;  // names of the windows that got one
    bool watchdogFired = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                ++boxesShown;
                lastBox = box;
                raiseNow();
            }
        } else if (event->type() == QEvent::Close && (watched == Form1 || watched == Form2)) {
            closeRequests << watched->objectName();
        }
        return false;
    }

private:
    void endWhatStillRuns()
    {
        watchdogFired = true;
        if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            box->done(QDialog::Rejected);
        else
            QCoreApplication::exit(1);
    }

    int m_signal;
    QTimer m_watchdog;
};

} // namespace

class TerminationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void signalWhileStartupFailureShows_data();
    void signalWhileStartupFailureShows();
    void signalWhileExitFailureShows_data();
    void signalWhileExitFailureShows();
    void signalWhileRunning_data();
    void signalWhileRunning();
    void signalBeforeRun_data();
    void signalBeforeRun();

private:
    void signalRows();
};

void TerminationTest::cleanup()
{
    destroyForms();
    removeSettings();
}

void TerminationTest::signalRows()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TerminationTest::signalWhileStartupFailureShows_data()
{
    signalRows();
}

void TerminationTest::signalWhileStartupFailureShows()
{
    QFETCH(int, signal);
    const QByteArray saved = "[Port]\nCOM=2\n[Form]\nLeft=70\nTop=80\n";
    writeSettings(saved);
    writeProtectSettings();
    SessionEnd sessionEnd(signal);

    // The program's entry: the handset's creation shows "Unable to write to ...", and the signal
    // comes while it shows.
    createForms();
    Application()->Run();

    QCOMPARE(sessionEnd.boxesShown, 1);
    QVERIFY(!sessionEnd.lastBox || !sessionEnd.lastBox->isVisible());
    QVERIFY2(!sessionEnd.watchdogFired, "the box or the message loop outlived the signal");
    // Run came back without showing the handset or running a loop in which it could be closed.
    QVERIFY(!Form1->isVisible());
    QCOMPARE(sessionEnd.closeRequests, QStringList());
    QCOMPARE(readSettings(), saved);
}

void TerminationTest::signalWhileExitFailureShows_data()
{
    signalRows();
}

void TerminationTest::signalWhileExitFailureShows()
{
    QFETCH(int, signal);
    PtyDevice device;
    QVERIFY(device.isValid());
    writeSettings(devicesSection({{1, device.portPath()}}));
    createForms();
    Form2->ShowConsole();
    QVERIFY(Form1->ComPort1->ComIsOpen());
    writeProtectSettings();
    SessionEnd sessionEnd(signal);

    // "Exit" cannot save the position; the signal comes while its failure shows.
    QTimer::singleShot(0, Form1->Exit3, &QAction::trigger);
    Application()->Run();

    QCOMPARE(sessionEnd.boxesShown, 1);
    QVERIFY(!sessionEnd.lastBox || !sessionEnd.lastBox->isVisible());
    QVERIFY2(!sessionEnd.watchdogFired, "the box or the message loop outlived the signal");
    // Only the close request of "Exit" itself; the console's close handler never ran.
    QCOMPARE(sessionEnd.closeRequests, QStringList{u"Form1"_s});

    // As the program ends: the handset goes first and closes the port.
    destroyForms();
    TComPort other;
    other.SetDeviceResolver([&](TPort) { return device.portPath(); });
    other.ComOpen();
    QVERIFY(other.ComIsOpen());
}

void TerminationTest::signalWhileRunning_data()
{
    signalRows();
}

void TerminationTest::signalWhileRunning()
{
    QFETCH(int, signal);
    removeSettings();
    createForms();
    Form2->ShowConsole();
    const QByteArray atStart = readSettings();
    SessionEnd sessionEnd(signal);

    QTimer::singleShot(0, &sessionEnd, &SessionEnd::raiseNow);
    Application()->Run();

    QVERIFY2(!sessionEnd.watchdogFired, "the message loop outlived the signal");
    QCOMPARE(sessionEnd.boxesShown, 0);
    QCOMPARE(sessionEnd.closeRequests, QStringList());
    QCOMPARE(readSettings(), atStart);
}

void TerminationTest::signalBeforeRun_data()
{
    signalRows();
}

void TerminationTest::signalBeforeRun()
{
    QFETCH(int, signal);
    removeSettings();
    createForms();
    const QByteArray atStart = readSettings();
    SessionEnd sessionEnd(signal);

    // The windows are made, no loop has run yet: the signal waits for one.
    sessionEnd.raiseNow();
    Application()->Run();

    QVERIFY2(!sessionEnd.watchdogFired, "the message loop outlived the signal");
    // The program that was asked to end never showed itself.
    QVERIFY(!Form1->isVisible());
    QCOMPARE(sessionEnd.closeRequests, QStringList());
    QCOMPARE(readSettings(), atStart);
}

KALVENTO_TEST_MAIN(TerminationTest)
#include "tst_termination.moc"
