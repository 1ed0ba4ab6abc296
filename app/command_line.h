#pragma once
// What the program answers on its command line without starting, as Linux programs do:
// "--version" and "--help", printed to standard output without a display. Every other argument is
// ignored, as the program takes none.

#include <QByteArray>

#include <optional>

namespace CommandLine {

// The text to print and exit with status 0 for, decided by the first "--version" or "--help"
// among the arguments (argv[1] on); nothing when neither is there and the program starts.
std::optional<QByteArray> answer(int argc, const char *const *argv);

} // namespace CommandLine
