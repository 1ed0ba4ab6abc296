#pragma once
// Bounds, in milliseconds, on waits for what other processes do: generous, for a loaded machine
// or a sanitizer build. They only end a wait for something that does not come; they measure
// nothing.

namespace ProgramWaits {

inline constexpr int Start = 20000;         // a program (or Xvfb) coming up
inline constexpr int End = 10000;           // a program ending once asked to
inline constexpr int WindowChange = 10000;  // a window coming or going
inline constexpr int Client = 120000;       // a client program (irsend, kalventoctl) doing its work
inline constexpr int Answer = 10000;        // a running program answering: bytes it sends the
                                            // device, a menu or the clipboard it changes, a click
                                            // it passes on

} // namespace ProgramWaits
