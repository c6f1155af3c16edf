// The way from the main window into the rule editor, in one place so that the editor is
// wired here and nowhere else.
#pragma once

#include <string>

namespace quillon {

// Opens the rule editor on `fileName` (empty: no file) and returns when it has closed.
void OpenRuleEditor(const std::string& fileName);

}  // namespace quillon
