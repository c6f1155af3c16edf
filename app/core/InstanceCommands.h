// The texts a running instance knows, sent to it with `quillon --send TEXT` (or by
// --status). Compared exactly, case-sensitive; any other text is answered as unknown.
#pragma once

namespace quillon {

// Closes the running instance.
inline constexpr const char* kExitCommand = "Exit";
// The channels' state, one line per channel (StatusReport.h) ...
inline constexpr const char* kStatusCommand = "Status";
// ... or as one JSON object.
inline constexpr const char* kStatusJsonCommand = "Status JSON";

}  // namespace quillon
