#pragma once

#include <QColor>

class QImage;

// The program's icon picture at size x size pixels: a blue tile with rounded corners, a
// handset-like bar with three strokes of signal in its upper third and the name below in two
// short lines. Each size is laid out for its own pixels; below 22 pixels the name is left out
// and the bar and strokes fill the tile. Around the tile the picture is filled with around: white
// for the tray icon, transparent for the program's icon.
QImage paintIcon(int size, const QColor &around);
