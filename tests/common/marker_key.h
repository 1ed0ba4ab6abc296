#pragma once
// The marker: KEY_A, sent after whatever must reach a device first, or after something that must
// send nothing. Its frame arriving right behind the frames expected proves that nothing else was
// sent before it, so a test waits for the marker instead of waiting a fixed time for nothing.

#include <QByteArray>
#include <QString>

#include <QList>

class DeviceResponder;
class PtyDevice;

namespace MarkerKey {

inline constexpr char Name[] = "KEY_A";
inline constexpr int Area = 23;  // its key area on the handset, CoolButton23

// The marker's frame: 55 08 0A.
QByteArray frame();

// In the test's own program: clicks the marker's key area and returns what the device received
// up to and with the marker's frame, reading bytesBefore bytes ahead of it: the frames sent
// before the marker and then frame(), when nothing else came. area: another key area as the
// marker, for a test of KEY_A itself.
QByteArray clickAndReceive(PtyDevice &device, qsizetype bytesBefore = 0, int area = Area);

// The same with a device a DeviceResponder reads: clicks the marker's key area, waits until its
// frame has come, and returns the frames that came after the first framesBefore: the marker's
// alone when nothing else came.
QList<QByteArray> clickAndAwait(DeviceResponder &responder, qsizetype framesBefore);

// In a program of its own: sends the marker with irsend through the remote-control socket at
// socketPath to the remote named, and returns the next frame the device received: frame() when
// nothing came before it.
QByteArray sendAndReceive(PtyDevice &device, const QString &socketPath, const QString &remote);

} // namespace MarkerKey
