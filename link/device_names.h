#pragma once

#include "link/com_port.h"

// The device of a port as the settings file names it (section Devices, keys COM1 to COM4),
// or the system's default for that port when the file does not name one.
QString deviceNameFromSettings(TPort port);
