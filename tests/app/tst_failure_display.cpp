/*
 * Tests FailureDisplay, which runs a handler and turns what it throws into a message. runHandler
 * shows that message in a critical box and returns false; runForCaller shows no box and returns
 * the text to its caller. MessageBoxCatcher records each box so the tests can inspect it. The text
 * is what() with a full stop added after a letter, digit or slash, or "Unknown failure." when
 * what() is empty or the thrown value is no std::exception. The last tests pin which runForCaller
 * a failure goes to when handlers nest or run from an inner event loop.
 */
#include "app/failure_display.h"
#include "link/com_port_error.h"
#include "message_box_catcher.h"
#include "test_main.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

class FailureDisplayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageText_data();
    void messageText();
    void failureIsShownInTheMessageBox_data();
    void failureIsShownInTheMessageBox();
    void nextHandlerRunsAfterFailures();
    void mouseGrabIsReleased();
    void failureGoesBackToACallerWithoutABox_data();
    void failureGoesBackToACallerWithoutABox();
    void failureOfAnotherHandlerDuringAWaitIsShown();
};

void FailureDisplayTest::messageText_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("shown");
    // messageText keeps empty text empty; "Unknown failure." appears only where a box or a caller
    // gets the text, as the no-text rows show.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("letter") << u"Disk full"_s << u"Disk full."_s;
    QTest::newRow("digit") << u"error 5"_s << u"error 5."_s;
    // Text ending in a closing parenthesis, punctuation or a space is left as it is, so error
    // codes keep their form.
    QTest::newRow("closing parenthesis") << u"failed (win error code: 2)"_s << u"failed (win error code: 2)"_s;
    QTest::newRow("full stop") << u"Done."_s << u"Done."_s;
    QTest::newRow("exclamation mark") << u"Stop!"_s << u"Stop!"_s;
    QTest::newRow("comma") << u"a,"_s << u"a,"_s;
    QTest::newRow("hyphen") << u"a-"_s << u"a-"_s;
    QTest::newRow("space") << u"a "_s << u"a "_s;
    // '/' is 0x2F, one above '.' at 0x2E, so this row shows that a neighbour of the full stop
    // still gets one.
    QTest::newRow("slash, just above the full stop") << u"/dev/ttyS0/"_s << u"/dev/ttyS0/."_s;
    QTest::newRow("non-ASCII letter") << u"zażółć"_s << u"zażółć."_s;
}

void FailureDisplayTest::messageText()
{
    QFETCH(QString, failure);
    QFETCH(QString, shown);
    QCOMPARE(FailureDisplay::messageText(failure), shown);
}

void FailureDisplayTest::failureIsShownInTheMessageBox_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("detail");  // what the detail writer has to say about it
    QTest::addColumn<QString>("shown");
    // EComPort's text ends in ')' and gets nothing added, while the settings row below gets its
    // full stop.
    QTest::newRow("port") << QString::fromUtf8(EComPort(ComPortStep::Open, 2).what())
                          << u"Device: /dev/ttyS1"_s << u"Unable to open com port (win error code: 2)"_s;
    QTest::newRow("settings") << u"Unable to write to /opt/kalvento/kalvento.ini"_s << QString()
                              << u"Unable to write to /opt/kalvento/kalvento.ini."_s;
    QTest::newRow("no text") << QString() << QString() << u"Unknown failure."_s;
    // Both strings must come through with their tags and their entity shown literally.
    QTest::newRow("markup stays text") << u"<b>bold</b>"_s << u"<i>/home/a&amp;b</i>"_s << u"<b>bold</b>."_s;
    QTest::newRow("long paths")
            << QString::fromUtf8(EComPort(ComPortStep::Open, 2).what())
            << u"Device: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0\n"
               u"System: No such file or directory (error 2)\n\n"
               u"There is no such device. The devices of COM1 to COM4 are set in the section\n"
               u"[Devices] of /home/a-user-with-a-long-name/.config/kalvento/kalvento.ini,\n"
               u"for example COM1=/dev/ttyUSB0."_s
            << u"Unable to open com port (win error code: 2)"_s;
}

void FailureDisplayTest::failureIsShownInTheMessageBox()
{
    QFETCH(QString, failure);
    QFETCH(QString, detail);
    QFETCH(QString, shown);
    // The detail writer is process-wide; the guard clears it even when a QCOMPARE returns early,
    // so later tests see no detail.
    FailureDisplay::setDetailWriter([detail](const std::exception &) { return detail; });
    const auto noDetailWriter = qScopeGuard([] { FailureDisplay::setDetailWriter({}); });
    MessageBoxCatcher catcher;

    const bool succeeded = FailureDisplay::runHandler([&] { throw std::runtime_error(failure.toStdString()); });

    QVERIFY(!succeeded);
    QCOMPARE(catcher.boxes().size(), 1);
    const CaughtMessageBox &box = catcher.boxes().front();
    QCOMPARE(box.title, u"Kalvento"_s);
    QCOMPARE(box.text, shown);
    QCOMPARE(box.detail, detail);
    // Each line as written, none broken again (a path would be broken at a slash).
    QCOMPARE(box.detailLinesShown, detail.isEmpty() ? QStringList() : detail.split(u'\n'));
    // Shown as written: a failure's text and its detail are never read as markup.
    QCOMPARE(box.textFormat, Qt::PlainText);
    if (!detail.isEmpty())
        QCOMPARE(box.detailFormat, Qt::PlainText);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void FailureDisplayTest::nextHandlerRunsAfterFailures()
{
    MessageBoxCatcher catcher;
    // Anything thrown, even an int, ends in false and one box, and a later handler still runs
    // normally.
    QVERIFY(!FailureDisplay::runHandler([] { throw EComPort(ComPortStep::Write, 5); }));
    QVERIFY(!FailureDisplay::runHandler([] { throw 5; }));  // not a std::exception

    QCOMPARE(catcher.texts(), (QStringList{u"WriteFile function failed (win error code: 5)"_s,
                                           u"Unknown failure."_s}));
    bool ran = false;
    QVERIFY(FailureDisplay::runHandler([&] { ran = true; }));
    QVERIFY(ran);
    QCOMPARE(catcher.boxes().size(), 2);
}

void FailureDisplayTest::mouseGrabIsReleased()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // runHandler must leave no widget grabbing the mouse once its box is shown.
    window.grabMouse();
    QCOMPARE(QWidget::mouseGrabber(), &window);

    MessageBoxCatcher catcher;
    FailureDisplay::runHandler([] { throw std::runtime_error("lost"); });

    QCOMPARE(catcher.boxes().size(), 1);
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
}

void FailureDisplayTest::failureGoesBackToACallerWithoutABox_data()
{
    QTest::addColumn<std::function<void()>>("handler");
    QTest::addColumn<QString>("returned");

    QTest::newRow("nothing fails") << std::function<void()>([] {}) << QString();
    // The returned text has the same form a box would show, full stop included.
    QTest::newRow("failure leaves the handler")
        << std::function<void()>([] { throw std::runtime_error("Unable to write to /tmp/kalvento.ini"); })
        << u"Unable to write to /tmp/kalvento.ini."_s;
    // As a window's show handler does, run from within the handler, which itself goes on.
    QTest::newRow("failure shown by a handler it runs")
        << std::function<void()>([] {
               // Inside runForCaller, a nested runHandler's failure is not boxed either: the first
               // is returned, the second is neither returned nor shown, and the outer handler runs
               // on to its end.
               FailureDisplay::runHandler([] { throw EComPort(ComPortStep::Open, 2); });
               FailureDisplay::runHandler([] { throw std::runtime_error("second"); });
           })
        << u"Unable to open com port (win error code: 2)"_s;
    QTest::newRow("failure without a text") << std::function<void()>([] { throw std::runtime_error(""); })
                                            << u"Unknown failure."_s;
    QTest::newRow("failure that is no exception class") << std::function<void()>([] { throw 5; })
                                                        << u"Unknown failure."_s;
}

void FailureDisplayTest::failureGoesBackToACallerWithoutABox()
{
    QFETCH(std::function<void()>, handler);
    QFETCH(QString, returned);
    MessageBoxCatcher catcher;

    QCOMPARE(FailureDisplay::runForCaller(handler), returned);
    // No row shows a box, whether it fails or not.
    QCOMPARE(catcher.boxes().size(), 0);

    // Afterwards failures show as before.
    FailureDisplay::runHandler([] { throw std::runtime_error("shown"); });
    QCOMPARE(catcher.texts(), QStringList{u"shown."_s});
}

void FailureDisplayTest::failureOfAnotherHandlerDuringAWaitIsShown()
{
    // A request waits in an event loop of its own, as the power key does; a handler of another
    // event (the tray icon's, over D-Bus) fails meanwhile. That failure is its own, shown in a box;
    // the request's is the request's.
    MessageBoxCatcher catcher;
    const QString returned = FailureDisplay::runForCaller([] {
        QEventLoop wait;
        // The timer fires inside the nested loop; ExcludeUserInputEvents still lets timer events
        // through.
        QTimer::singleShot(0, &wait, [&wait] {
            // This runs while the outer runForCaller is active, yet its failure is boxed, not
            // taken as the request's.
            FailureDisplay::runHandler([] { throw std::runtime_error("Tray failed"); });
            wait.quit();
        });
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        // Back in the request's own code after the loop, this failure is the one returned.
        FailureDisplay::runHandler([] { throw EComPort(ComPortStep::Write, 5); });
    });
    QCOMPARE(returned, u"WriteFile function failed (win error code: 5)"_s);
    QCOMPARE(catcher.texts(), QStringList{u"Tray failed."_s});

    // Within that loop, a request of its own keeps its failures, too.
    catcher.clear();
    QString inner;
    const QString outer = FailureDisplay::runForCaller([&inner] {
        QEventLoop wait;
        QTimer::singleShot(0, &wait, [&] {
            // An inner runForCaller started from the loop keeps its own failure, so the outer one
            // returns empty and no box appears.
            inner = FailureDisplay::runForCaller([] { throw std::runtime_error("inner"); });
            wait.quit();
        });
        wait.exec();
    });
    QCOMPARE(inner, u"inner."_s);
    QCOMPARE(outer, QString());
    QCOMPARE(catcher.boxes().size(), 0);
}

KALVENTO_TEST_MAIN(FailureDisplayTest)
#include "tst_failure_display.moc"
