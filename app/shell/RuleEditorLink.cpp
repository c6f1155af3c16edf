#include "RuleEditorLink.h"

#include "ShellMessage.h"
#include "tvGeneralApi.h"

// Until the rule editor is part of the program the button says so.
void OpenRuleEditor(const std::string& /*fileName*/, QWidget* /*parent*/) {
    ShowMessage("The rule editor is not available yet.", tvMsgInformation, tvBtnOK);
}
