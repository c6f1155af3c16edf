// A channel's description names its log file (ExePath + Description + ".log"), so it must
// be usable as one file name in the program folder: the settings dialog refuses other
// descriptions, and a channel that logs will not start with one.
#pragma once

#include <string_view>

namespace quillon {

// False for an empty text, ".", "..", a text holding "/" or any control character
// (bytes below 32 and 127).
bool CanNameLogFile(std::string_view description);

}  // namespace quillon
