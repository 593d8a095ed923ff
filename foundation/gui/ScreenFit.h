#pragma once
// A dialog that fits the screen it opens on, whatever the scale and the fonts: at twice
// the scale a small laptop screen holds less than the dialog asks. A dialog that cannot
// shrink to the screen's free area (without the window manager's frame) shows its
// controls in a scrolling area, its row of buttons (OK, Cancel, Help, Apply) below it
// always in view. The dialog service fits every dialog it shows this way; a window
// shown without it (a tool window) calls FitToScreen itself before it is shown.
class QWidget;

namespace corvanta {

// Fits Window (a top-level with a layout) to its screen, now and whenever its content
// grows, until it is gone. Does nothing to a window that fits.
void FitToScreen(QWidget& Window);

}  // namespace corvanta
