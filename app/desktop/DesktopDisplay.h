#pragma once

namespace qel {

// What a desktop start says when it has no display to show its window on.
inline constexpr char kNoDisplayText[] =
    "the desktop window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set (nor "
    "QT_QPA_PLATFORM); start with /started_as_service to run without a window";

// True when a desktop start has somewhere to show its window: an X11 or Wayland display
// is named (DISPLAY, WAYLAND_DISPLAY), or a Qt platform was chosen (QT_QPA_PLATFORM).
// Without one, Qt would end the process with an abort.
bool DesktopDisplayNamed();

}  // namespace qel
