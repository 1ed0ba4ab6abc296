#pragma once

class QImage;

// The program's icon picture, 32 x 32, opaque: a blue tile with rounded corners on white, a
// handset-like bar with three strokes of signal in its upper third and the name below in two
// short lines. Which corner pixels are transparent is up to the icon file that carries it.
QImage paintIcon();
