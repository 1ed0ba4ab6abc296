#pragma once
// The ports the handset selects: COM1 to COM4, by number 1 to 4, wherever a port is named (the
// tray menu, the settings file, the remote-control socket, kalventoctl).

namespace HandsetPorts {

inline constexpr int First = 1;  // COM1
inline constexpr int Last = 4;   // COM4
inline constexpr int Count = Last - First + 1;

constexpr bool isPort(int number)
{
    return number >= First && number <= Last;
}

} // namespace HandsetPorts
