// The one table of the rule functions: for each, the name rules call it by, the Pascal-form
// declaration the executor gives the engine, and the handler that runs it. The executor
// declares and dispatches from it, the rule editor lists it and offers it for completion.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "Value.h"

namespace quillon {

class ScriptLibrary;

struct RuleFunction {
    const char* name;         // as rules write it ("SaveResult")
    const char* declaration;  // Pascal form, for every syntax
    // Shown in the rule editor's reference list of rule functions. MessageDlg and
    // ShowMessage are declared for rules but not listed there.
    bool listed;
    size_t arity;  // number of arguments, defaults included
    // Acts outside the rule (rows, the monitor, message boxes, time): only the rule's body
    // may call it. Initializers run once, when the rule compiles (at a channel's Start,
    // at every file, in the editor), so a call there is a compile error.
    bool runOnly;
    // Runs the function with its arguments in declaration order (the engine has filled in
    // the defaults and checked the count). Runs on the thread that runs the rule.
    quillon::script::Value (*handler)(ScriptLibrary& library, std::vector<quillon::script::Value>& args);
};

// In the order the executor declares them.
std::span<const RuleFunction> RuleFunctions();

// The function of that name, letter case ignored; null when there is none.
const RuleFunction* FindRuleFunction(std::string_view name);

}  // namespace quillon
