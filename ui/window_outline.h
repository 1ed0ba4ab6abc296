#pragma once
// A borderless window cut to an outline. On an X server without a compositor the outline is the
// window's shape: nothing outside it shows, and clicks there reach the windows beneath. A
// compositor (a compositing window manager, or a Wayland compositor that X programs reach through
// XWayland) shows the window's own transparency instead, and may draw beneath the window what an
// X shape would uncover (weston draws a shadow there): there the outline only takes the window's
// input, and the window must be transparent outside it. Under Wayland itself the outline takes
// the input, as Qt sets a window's mask there.

class QRegion;
class QWidget;

namespace WindowOutline {

// In the window's own (layout) pixels. Call once, when the window is about to be shown; a
// compositor that starts or stops later is not followed.
void apply(QWidget *window, const QRegion &outline);

} // namespace WindowOutline
