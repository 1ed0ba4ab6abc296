#pragma once
// The program's command line. "--version" and "--help" are answered on standard output without a
// display, as Linux programs do. "--instance NAME" (or "--instance=NAME") runs the program as the
// copy of that name, with its own settings file, socket and remote, so that one installed program
// serves any number of devices; NAME follows the rule of copy names (CopyName). "--headless" runs
// it without a display: no windows and no tray icon, serving scripts through its socket. Every
// other argument is ignored.

#include <QByteArray>
#include <QString>

#include <optional>

namespace CommandLine {

// How the program runs when it starts.
struct Options {
    QString instance;  // empty: the program's own copy, kalvento.ini
    bool headless = false;
};

// What the command line asks for: an answer to print before ending with status 0, a mistake to
// report on standard error before ending with status 2, or else the options to start with.
struct Reading {
    std::optional<QByteArray> answer;
    QString mistake;  // one line, without its end
    Options options;
};

// Decided by the first "--version" or "--help" among the arguments (argv[1] on) when there is one;
// otherwise by "--instance" and "--headless".
Reading read(int argc, const char *const *argv);

} // namespace CommandLine
