// Running a rule over sample input exactly as a channel does, with no repository: the core
// of `quillon --dry-run` and of the rule editor's Test. What the rule does is reported to a
// sink: every row SaveResult would insert, every monitor message (LogEvent), every message
// box the rule asks for with ShowMessage, and the error that ends the run.
//
// A RuleDryRun is made and given its syntax on one thread and may then Run on another (the
// editor's worker); Stop() is safe from any thread at any time, also before Run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class TdmScriptExecutor;

class DryRunSink {
public:
    virtual ~DryRunSink() = default;
    virtual void Row(const std::string& table, const std::vector<std::string>& names,
                     const std::vector<std::string>& values) = 0;
    virtual void Event(const std::string& text) = 0;
    virtual void Message(const std::string& text) = 0;
    // The rule did not compile or failed at run time (line and character from 1). `stopped`:
    // the run was ended by Stop().
    virtual void Error(const std::string& text, int32_t line, int32_t character, bool stopped) = 0;
    // An input file that cannot be read ends the run.
    virtual void InputError(const std::string& path, const std::string& reason) = 0;
};

class RuleDryRun {
public:
    // `sink` is not owned and must outlive the run.
    explicit RuleDryRun(DryRunSink& sink);
    ~RuleDryRun();
    RuleDryRun(const RuleDryRun&) = delete;
    RuleDryRun& operator=(const RuleDryRun&) = delete;

    // The syntax as a channel takes it from the rule file's extension; false (syntax kept,
    // Pascal for a new run) when the extension selects none.
    bool SetSyntaxFromRuleFile(std::string_view path);
    bool SetSyntaxType(std::string_view name);
    const std::string& SyntaxType() const;

    // Compiles `ruleText` once (a rule that does not compile runs nothing), then runs it for
    // every non-empty line of each input file in turn, compiled afresh at each file's first
    // non-empty line so that the rule's program-level variables live for one file. True
    // when every line ran.
    bool Run(const std::string& ruleText, const std::vector<std::string>& inputFiles);

    void Stop();

private:
    class Channel;
    class Rows;
    DryRunSink& sink_;
    std::unique_ptr<Channel> channel_;
    std::unique_ptr<Rows> rows_;
    std::unique_ptr<TdmScriptExecutor> executor_;
};

}  // namespace quillon
