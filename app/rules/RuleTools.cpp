#include "RuleTools.h"

#include <QFile>
#include <cstdint>
#include <iostream>
#include <optional>
#include <ostream>

#include "JsonLines.h"
#include "RuleDryRun.h"
#include "ScriptExecutor.h"
#include "TextFileLines.h"

namespace quillon {

namespace {

// How long --check-rule lets a rule's initializers run before it gives up.
constexpr uint32_t kCheckTimeLimitMs = 10000;

// An error of the rule as compilers print theirs, so that editors and scripts find the
// place: "FILE:LINE:COL: message".
void PrintRuleError(std::ostream& err, const std::string& path, int32_t line, int32_t character,
                    const std::string& message) {
    err << path << ':' << line << ':' << character << ": " << message << std::endl;
}

// The printer of a dry run: rows, events and errors as JSON lines on `out`; message boxes,
// unreadable inputs and the rule's errors (once more, in the form above) on `err`.
class JsonPrinter : public DryRunSink {
public:
    JsonPrinter(std::ostream& out, std::ostream& err, const std::string& ruleFile)
        : out_(out), err_(err), ruleFile_(ruleFile) {}
    void Row(const std::string& table, const std::vector<std::string>& names,
             const std::vector<std::string>& values) override {
        out_ << JsonRowLine(table, names, values) << '\n';
    }
    void Event(const std::string& text) override { out_ << JsonEventLine(text) << '\n'; }
    void Message(const std::string& text) override { err_ << text << std::endl; }
    void Error(const std::string& text, int32_t line, int32_t character, bool) override {
        out_ << JsonErrorLine(text, line, character) << std::endl;
        PrintRuleError(err_, ruleFile_, line, character, text);
    }
    void InputError(const std::string& path, const std::string& reason) override {
        out_.flush();
        err_ << "Cannot read the input file \"" << path << "\": " << reason << std::endl;
    }

private:
    std::ostream& out_;
    std::ostream& err_;
    const std::string& ruleFile_;
};

// The rule text of `path` as a channel loads it; false after telling `err` why not.
bool LoadRule(const std::string& path, std::string& text, std::ostream& err) {
    std::vector<std::string> lines;
    std::string error;
    std::optional<TextPosition> nul;
    if (!ReadRuleFileLines(path, lines, error, nul)) {
        if (nul)
            PrintRuleError(err, path, nul->line, nul->character, error);
        else
            err << "Cannot read the rule file \"" << path << "\": " << error << std::endl;
        return false;
    }
    text = RuleTextFromLines(lines);
    if (text.empty()) {
        err << "Rule File '" << path << "' is empty!" << std::endl;
        return false;
    }
    return true;
}

void NoteNoSyntax(const std::string& path, const std::string& syntax, std::ostream& err) {
    err << "Note: the extension of \"" << path << "\" selects no syntax (.arp, .arc, .arb are known, "
        << "letter case included); compiled as " << syntax << "." << std::endl;
}

std::string LocalPath(const QString& argument) { return QFile::encodeName(argument).toStdString(); }

}  // namespace

int CheckRule(const std::string& ruleFile, std::ostream& out, std::ostream& err) {
    std::string text;
    if (!LoadRule(ruleFile, text, err)) return 1;
    TdmScriptExecutor executor;
    executor.Init(-1, nullptr);
    executor.RuleName = ruleFile;
    executor.CompileTimeLimitMs = kCheckTimeLimitMs;
    if (!executor.SetSyntaxFromRuleFile(ruleFile)) NoteNoSyntax(ruleFile, executor.SyntaxType(), err);
    const Status compiled = executor.Compile(text);
    if (compiled.Ok()) {
        out << "Compile completed!" << std::endl;
        return 0;
    }
    PrintRuleError(err, ruleFile, compiled.line, compiled.character, compiled.text);
    return 1;
}

int DryRun(const std::string& ruleFile, const std::vector<std::string>& inputFiles, std::ostream& out,
           std::ostream& err) {
    std::string text;
    if (!LoadRule(ruleFile, text, err)) return 1;
    JsonPrinter printer(out, err, ruleFile);
    RuleDryRun run(printer);
    if (!run.SetSyntaxFromRuleFile(ruleFile)) NoteNoSyntax(ruleFile, run.SyntaxType(), err);
    const bool ran = run.Run(text, inputFiles);
    out.flush();
    return ran ? 0 : 1;
}

int RunCheckRule(const QStringList& arguments) { return CheckRule(LocalPath(arguments.value(0)), std::cout, std::cerr); }

int RunDryRun(const QStringList& arguments) {
    return DryRun(LocalPath(arguments.value(0)), {LocalPath(arguments.value(1))}, std::cout, std::cerr);
}

}  // namespace quillon
