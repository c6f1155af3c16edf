// The rule executor: wraps one script of the engine for running a rule once per line.
// It selects the syntax, declares the rule functions (ScriptLibrary) on the script,
// compiles rule texts with the error position, runs the compiled rule with the line in
// `line_content`, and forwards the rule's log events to the channel that owns it.
//
// Every channel owns one executor and so does the rule editor (which never runs a rule).
// An executor is used by one thread at a time: compiled for a channel's Start (on a thread
// of its own while the main thread waits, see CompileAwayFromCaller), then run by that
// channel's worker. RequestAbort() is the one call that is safe from any other thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ExecutorChannel.h"
#include "RowSink.h"
#include "Status.h"

namespace quillon::script {
class Script;
class Value;
}  // namespace quillon::script

namespace quillon {

class ScriptLibrary;
struct RuleFunction;

class TdmScriptExecutor {
public:
    TdmScriptExecutor();
    ~TdmScriptExecutor();
    TdmScriptExecutor(const TdmScriptExecutor&) = delete;
    TdmScriptExecutor& operator=(const TdmScriptExecutor&) = delete;

    // Stores the repository handle (negative: none) and the owning channel (null: none)
    // and declares the rule functions. Also takes back an earlier RequestAbort().
    void Init(int32_t connectionId, ExecutorChannel* channel);

    // "PascalScript" (a new executor), "C++Script" or "BasicScript". Any other name keeps
    // the syntax and returns false.
    bool SetSyntaxType(std::string_view name);
    const std::string& SyntaxType() const;
    // Applies the extension table of RuleSyntax.h; an unknown extension keeps the syntax.
    // True when the extension selected one.
    bool SetSyntaxFromRuleFile(std::string_view path);

    // Compiles `script` afresh in the current syntax (program-level variables start over).
    // A failure is a CompileError status with the first error's text (also LastError())
    // and place. Nothing is shown: the caller shows what it needs.
    //
    // Compiling runs the rule's initializers, which may loop: they obey the stop rules of a
    // run (RequestAbort ends them) and the settings below. The rule functions with effects outside the rule (SaveResult, LogEvent,
    // ShowMessage, Wait) are compile errors when an initializer calls them. A text that
    // holds a NUL byte is a compile error at the NUL.
    Status Compile(const std::string& script);

    // A compile that goes on this long gives up: a CompileError with the text
    // CompileTimeoutMessage(RuleName, ...) and the position it had reached, CompileTimedOut(). 0: no limit
    // (a new executor).
    uint32_t CompileTimeLimitMs = 0;
    // For the main thread: the compile runs on a thread of its own while the caller keeps
    // handling its events (user input excepted), so that a shut-down request or a stop,
    // which arrive as events, reach a rule whose initializers do not return.
    bool CompileAwayFromCaller = false;
    // The rule file, for the compile errors that name it.
    std::string RuleName;
    // The last Compile failed because it went on for CompileTimeLimitMs.
    bool CompileTimedOut() const { return timedOut_; }
    static std::string CompileTimeoutMessage(const std::string& ruleName, uint32_t limitMs);

    // Runs the rule once with `lineContent` in `line_content`. With `compileFirst` it first
    // compiles `script` as Compile does and returns its failure (running nothing);
    // otherwise `script` is not looked at and the rule compiled last runs again. A run-time
    // error of the rule is a RuntimeError status with the failing statement's place, or
    // Aborted when RequestAbort ended the run.
    Status Execute(const std::string& script, std::string_view lineContent, bool compileFirst);

    // Queues `text` as a monitor message of the channel and has it shown at once (the
    // channel skips the showing after a stop request). Nothing without a channel.
    void AddEvent(const std::string& text);

    // The rule function named `upperName` (letter case ignored) with its arguments in
    // declaration order (defaults filled in). The engine calls each function's handler
    // directly (RuleFunctions.h); this is for callers that have only the name.
    quillon::script::Value CallMethod(const std::string& upperName,
                                      std::vector<quillon::script::Value>& args);

    // Ends the running rule (and every later run until the next Init) with the run-time
    // error "Script aborted", which the rule cannot catch. Safe from any thread; for
    // destroying a channel whose rule does not return.
    void RequestAbort();
    bool AbortRequested() const;

    // Where SaveResult hands its rows (RowSink.h); null: no repository. Not owned: the
    // caller sets it for as long as the sink lives.
    void SetRowSink(RowSink* sink) { rowSink_ = sink; }
    RowSink* Sink() const { return rowSink_; }

    // The engine's text of the last compile error (empty after a successful compile).
    const std::string& LastError() const { return lastError_; }

    int32_t ConnectionID = -1;
    ExecutorChannel* Channel = nullptr;

private:
    void RegisterFunctions();
    quillon::script::Value Dispatch(const RuleFunction& function, std::vector<quillon::script::Value>& args);
    // The engine's per-statement hook.
    void fsScriptRunLine(int line, int col);

    // fsScript->compile() under the time limit, on this thread or away from it.
    bool CompileScript();

    std::unique_ptr<quillon::script::Script> fsScript;
    std::unique_ptr<ScriptLibrary> library_;
    // Storage of `line_content` in the compiled program; resolved once per compile.
    quillon::script::Value* lineContent_ = nullptr;
    RowSink* rowSink_ = nullptr;
    std::string lastError_;
    unsigned statementCount_ = 0;
    bool registered_ = false;  // the rule functions are declared on fsScript
    bool timedOut_ = false;
    std::atomic<bool> abortAsked_{false};  // RequestAbort since the last Init
};

}  // namespace quillon
