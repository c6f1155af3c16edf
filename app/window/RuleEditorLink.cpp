#include "RuleEditorLink.h"

#include "RuleEditor.h"

void OpenRuleEditor(const std::string& fileName) { ShowRuleEditor(fileName); }
