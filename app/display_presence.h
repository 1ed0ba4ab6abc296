#pragma once
// Whether the program can hope for a display before Qt tries one: without it, Qt ends the program
// with a message about reinstalling it, where the user needs to hear that there is no display and
// that "kalvento --headless" serves without one.

#include <QString>

namespace DisplayPresence {

// What decides it: the platforms Qt is to try ($QT_QPA_PLATFORM or the -platform argument, a
// ';'-separated list, empty when neither is given) and the displays of the environment.
struct Environment {
    QString platforms;
    QString x11Display;      // $DISPLAY
    QString waylandDisplay;  // $WAYLAND_DISPLAY
};

// Whether one of the platforms to try may find its display: xcb needs an X display, Qt's Wayland
// platforms a Wayland one; without platforms given, either will do. A platform of another kind
// (offscreen, vnc, eglfs...) is the user's own choice and taken to serve.
bool mayShow(const Environment &environment);

// The environment of this process, with the -platform argument among argv when there is one.
Environment ofThisProcess(int argc, const char *const *argv);

} // namespace DisplayPresence
