// The entry of the rule editor for the main window's "Rule Editor" button.
#pragma once

#include <string>

namespace quillon {

// Opens a new rule editor window with `FileName` loaded (no rule when it is empty) and
// runs it modally; returns when the window has closed. A file that cannot be read is
// reported and the window is not shown. Window thread only; needs a QApplication.
void ShowRuleEditor(const std::string& FileName);

}  // namespace quillon
