// The window form needs a display. Without one Qt ends the process with an abort (status
// 134) and its platform-plugin text; the operator gets one line naming the service form
// instead, and status 2.
#pragma once

namespace quillon {

// The line, without its line feed.
inline constexpr const char* kNoDisplayText =
    "quillon: no display; run \"quillon --headless\" for the service form";

// False, after writing the line to standard error, when no display is named (DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM all empty). Otherwise true, and a display that is
// named but cannot be reached still ends the process with the line and status 2 when the
// application object is made.
bool CheckDisplay();

}  // namespace quillon
