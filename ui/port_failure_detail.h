#pragma once
// What a user can do about a failed port operation, shown beneath the failure's message: the
// device in use (for one on the network, its host and port), the system's description of the
// error, and the usual remedy. Its lines are
// broken where a reader expects them, never inside a path; the display keeps them whole.

#include <QString>

class EComPort;

// settingsPath names the file whose section Devices maps COM1 to COM4 to devices.
QString portFailureDetail(const EComPort &failure, const QString &settingsPath);
