#pragma once
// The default failure display. Every handler bound to a window, menu or tray event runs through
// runHandler: a failure (a C++ exception) leaving the handler ends it and is shown in a modal
// message box, and never reaches Qt's event loop.

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace FailureDisplay {

// The failure's text with a full stop appended, unless it is empty or ends in a character at
// or below '.' (such as '.', '!', ')', ',', '-' or a space).
QString messageText(const QString &failureText);

// Shows the failure: releases any mouse grab, shows the message with the application's display
// name as caption, the error icon and a single OK button, and the detail, if any, beneath it,
// line by line as written (a line is wrapped only when the screen is too narrow for it); then
// activates the window that was active before.
void show(const QString &failureText, const QString &detail = {});

// From now on, every failure is written to standard error, one line "kalvento: <message>" with
// the detail's lines beneath it, and no box shows: for a program that runs without a display. A
// failure kept for a caller (FailureCollector) is written too, and kept as ever.
void showOnStandardError();

// Writes what the user can do about a failure, shown beneath its message; empty for nothing.
// Lets the parts that know a failure's kind explain it without this display knowing them.
using DetailWriter = std::function<QString(const std::exception &failure)>;
void setDetailWriter(DetailWriter writer);

// Told of every failure, whether a box shows it or a caller collects it, with the box's text.
using FailureListener = std::function<void(const QString &message)>;
void setFailureListener(FailureListener listener);

// Shows whatever exception is being handled; call from a catch block.
void showCurrentException() noexcept;

// Runs handler; a failure leaving it is shown. Returns false when it failed.
template <typename Handler>
bool runHandler(Handler &&handler) noexcept
{
    try {
        handler();
        return true;
    } catch (...) {
        showCurrentException();
        return false;
    }
}

// While it lives, the failures of the code it was made for are not shown but kept: the text the
// box would have shown for the first of them. For a request from a caller that does not look at
// the screen (a script), which gets the text back instead. Failures of the code that runs from an
// event loop nested within (the power key's wait, in which the tray icon's handlers may run) are
// no part of the request: they show as ever, or go to a collector made within that loop. GUI
// thread only; an inner one keeps what happens while it lives.
class FailureCollector {
public:
    FailureCollector();
    ~FailureCollector();
    FailureCollector(const FailureCollector &) = delete;
    FailureCollector &operator=(const FailureCollector &) = delete;

    // Empty while nothing failed.
    const QString &firstFailure() const { return m_firstFailure; }

private:
    friend void show(const QString &failureText, const QString &detail);

    FailureCollector *const m_outer;
    const int m_loopLevel;  // the event loop the code it collects for runs in
    QString m_firstFailure;
};

// Runs handler like runHandler, but shows nothing: returns the text the box would have shown for
// the first failure, whether it left the handler or was shown by a handler that it ran (a
// window's show handler, for one); empty when nothing failed.
template <typename Handler>
QString runForCaller(Handler &&handler) noexcept
{
    const FailureCollector collector;
    runHandler(std::forward<Handler>(handler));
    return collector.firstFailure();
}

// Connects signal of sender to a handler method of receiver, taking the signal's arguments, that
// runs through runHandler.
template <typename Sender, typename Signal, typename Receiver, typename... Arguments>
QMetaObject::Connection bindHandler(Sender *sender, Signal signal, Receiver *receiver,
                                   void (Receiver::*handler)(Arguments...))
{
    return QObject::connect(sender, signal, receiver, [receiver, handler](Arguments... arguments) {
        runHandler([&] { (receiver->*handler)(arguments...); });
    });
}

} // namespace FailureDisplay
