/*
 * Forwards to ShowRuleEditor.
 */
#include "RuleEditorLink.h"

#include "RuleEditor.h"

namespace quillon {

void OpenRuleEditor(const std::string& fileName) { ShowRuleEditor(fileName); }

}  // namespace quillon
