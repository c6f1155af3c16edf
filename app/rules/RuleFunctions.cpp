/*
 * Binds the rule language's built-in routines to ScriptLibrary. Each Call adapter turns its
 * argument values into the text or numbers the library takes and wraps any result back into a
 * Value. kTable pairs each name with its declared signature and adapter. FindRuleFunction looks
 * names up in it without regard to letter case.
 */
#include "RuleFunctions.h"

#include <array>

#include "ScriptLibrary.h"

namespace quillon {

using quillon::script::Value;

namespace {

// A string value is taken raw; any other value goes through toString.
std::string Text(const Value& v) { return v.isString() ? std::string(v.rawString()) : v.toString(); }

// Each adapter reads a[0] onward without checking the vector's size, so the caller must hand over
// as many values as the signature has parameters.
Value CallMessageDlg(ScriptLibrary& lib, std::vector<Value>& a) {
    return lib.MessageDlg(Text(a[0]), a[1].toInt(), a[2].toInt());
}

Value CallShowMessage(ScriptLibrary& lib, std::vector<Value>& a) {
    lib.ShowMessage(Text(a[0]));
    return Value();
}

Value CallLogEvent(ScriptLibrary& lib, std::vector<Value>& a) {
    lib.LogEvent(Text(a[0]));
    return Value();
}

Value CallSplit(ScriptLibrary&, std::vector<Value>& a) {
    // Split reads a[1] as well, so the signature's default ',' must already be in the list. Two
    // strings go to SplitText raw; otherwise both are turned to text first.
    if (a[0].isString() && a[1].isString()) return SplitText(a[0].rawString(), a[1].rawString());
    return SplitText(Text(a[0]), Text(a[1]));
}

Value CallWait(ScriptLibrary& lib, std::vector<Value>& a) {
    lib.Wait(a[0].toInt());
    return Value();
}

Value CallSaveResult(ScriptLibrary& lib, std::vector<Value>& a) {
    return Value(lib.SaveResult(Text(a[0]), a[1], a[2]));
}

Value CallParseToFloat(ScriptLibrary& lib, std::vector<Value>& a) {
    // A string goes to the library raw; other values are turned to text first.
    if (a[0].isString()) return Value(lib.ParseToFloat(a[0].rawString()));
    return Value(lib.ParseToFloat(Text(a[0])));
}

Value CallLog10(ScriptLibrary& lib, std::vector<Value>& a) { return Value(lib.Log10(a[0].toDouble())); }

Value CallPower(ScriptLibrary& lib, std::vector<Value>& a) {
    return Value(lib.Power(a[0].toDouble(), a[1].toDouble()));
}

// The array size must equal the number of rows listed, nine here.
constexpr std::array<RuleFunction, 9> kTable = {{
    {"MessageDlg", "function MessageDlg(const Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons): Word",
     false, 3, false, CallMessageDlg},
    {"ShowMessage", "procedure ShowMessage(const str: string)", false, 1, true, CallShowMessage},
    {"LogEvent", "procedure LogEvent(const str: string)", true, 1, true, CallLogEvent},
    {"Split", "function Split(const str: string; const separator: string = ','): Variant", true, 2, false, CallSplit},
    {"Wait", "procedure Wait(miliseconds: integer)", true, 1, true, CallWait},
    {"SaveResult", "function SaveResult(strTable: string; arResultNames: variant; arResultValues: variant): boolean",
     true, 3, true, CallSaveResult},
    {"ParseToFloat", "function ParseToFloat(strInput: string): double", true, 1, false, CallParseToFloat},
    {"Log10", "function Log10(const X: extended): extended", true, 1, false, CallLog10},
    {"Power", "function Power(const base, exponent: extended): extended", true, 2, false, CallPower},
}};

// Compares ASCII letters without case by lowering a to z by 32 to upper case, so "logevent"
// matches "LogEvent". Other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const RuleFunction> RuleFunctions() { return kTable; }

// Linear search in table order returns the first match, or nullptr when no name matches.
const RuleFunction* FindRuleFunction(std::string_view name) {
    for (const RuleFunction& f : kTable)
        if (SameName(f.name, name)) return &f;
    return nullptr;
}

}  // namespace quillon
