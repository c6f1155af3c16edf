#include "RuleTools.h"

#include <QFile>
#include <iostream>
#include <ostream>

#include "JsonLines.h"
#include "RuleDryRun.h"
#include "ScriptExecutor.h"
#include "TextFileLines.h"

namespace {

// The printer of a dry run: rows, events and errors as JSON lines on `out`, message boxes
// and unreadable inputs on `err`.
class JsonPrinter : public DryRunSink {
public:
    JsonPrinter(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
    void Row(const std::string& table, const std::vector<std::string>& names,
             const std::vector<std::string>& values) override {
        out_ << JsonRowLine(table, names, values) << '\n';
    }
    void Event(const std::string& text) override { out_ << JsonEventLine(text) << '\n'; }
    void Message(const std::string& text) override { err_ << text << std::endl; }
    void Error(const std::string& text, int32_t line, int32_t character, bool) override {
        out_ << JsonErrorLine(text, line, character) << std::endl;
    }
    void InputError(const std::string& path, const std::string& reason) override {
        out_.flush();
        err_ << "Cannot read the input file \"" << path << "\": " << reason << std::endl;
    }

private:
    std::ostream& out_;
    std::ostream& err_;
};

// The rule text of `path` as a channel loads it; false after telling `err` why not.
bool LoadRule(const std::string& path, std::string& text, std::ostream& err) {
    std::vector<std::string> lines;
    std::string error;
    if (!ReadTextFileLines(path, lines, error)) {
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
    if (!executor.SetSyntaxFromRuleFile(ruleFile)) NoteNoSyntax(ruleFile, executor.SyntaxType(), err);
    int32_t line = 0, character = 0;
    if (executor.Compile(text, line, character, false)) {
        out << "Compile completed!" << std::endl;
        return 0;
    }
    out << TdmScriptExecutor::CompileErrorMessage(executor.LastError(), line, character) << std::endl;
    return 1;
}

int DryRun(const std::string& ruleFile, const std::vector<std::string>& inputFiles, std::ostream& out,
           std::ostream& err) {
    std::string text;
    if (!LoadRule(ruleFile, text, err)) return 1;
    JsonPrinter printer(out, err);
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
