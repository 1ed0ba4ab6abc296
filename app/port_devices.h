#pragma once
// Which device each of the ports COM1 to COM4 is. Linux has no COM devices, so the settings file
// may name them in its section Devices (keys COM1 to COM4); the file is read anew each time.

#include <QString>

namespace PortDevices {

// The device the settings file names for COM<comNumber>, trimmed; empty when it names none.
QString namedDevice(int comNumber);

} // namespace PortDevices
