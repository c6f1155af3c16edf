// The home as the working folder of the window and the service.
#pragma once

namespace quillon {

// Makes the home (ExePath) the process's working folder, so that a path stored relative to
// it (the demo channel's folders, rule and repository) names the same file wherever the
// home was copied or installed. A home that cannot be entered is left to the settings
// store to report.
void EnterHome();

}  // namespace quillon
