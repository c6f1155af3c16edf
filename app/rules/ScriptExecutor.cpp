#include "ScriptExecutor.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "GlobalUnit.h"
#include "RuleFunctions.h"
#include "Script.h"
#include "ScriptLibrary.h"
#include "RuleSyntax.h"
#include "TextFileLines.h"

namespace quillon {

using quillon::script::GlobalUnit;
using quillon::script::RuntimeError;
using quillon::script::Script;
using quillon::script::Value;


TdmScriptExecutor::TdmScriptExecutor()
    : fsScript(std::make_unique<Script>()), library_(std::make_unique<ScriptLibrary>(*this)) {
    fsScript->setSyntax(kPascalSyntax);
    fsScript->setStatementHook([this](int line, int col) { fsScriptRunLine(line, col); });
}

TdmScriptExecutor::~TdmScriptExecutor() = default;

void TdmScriptExecutor::Init(int32_t connectionId, ExecutorChannel* channel) {
    ConnectionID = connectionId;
    Channel = channel;
    fsScript->clearAbort();
    abortAsked_ = false;
    RegisterFunctions();
}

bool TdmScriptExecutor::SetSyntaxType(std::string_view name) { return fsScript->setSyntax(name); }

const std::string& TdmScriptExecutor::SyntaxType() const { return fsScript->syntax(); }

bool TdmScriptExecutor::SetSyntaxFromRuleFile(std::string_view path) {
    const char* syntax = SyntaxForRuleFile(path);
    return syntax != nullptr && fsScript->setSyntax(syntax);
}

void TdmScriptExecutor::RegisterFunctions() {
    // Declaring drops a compiled program; its variables go with it.
    lineContent_ = nullptr;
    registered_ = true;
    std::string error;
    if (!fsScript->declareEnum("TMsgDlgType", "mtCustom, mtInformation, mtWarning, mtError, mtConfirmation",
                               &error) ||
        !fsScript->declareSet("TMsgDlgButtons", "mbNone, mbOk, mbCancel, mbYes, mbNo, mbAbort, mbRetry, mbIgnore",
                              &error)) {
        std::fprintf(stderr, "Rule constant types not declared: %s\n", error.c_str());
        registered_ = false;
    }
    // Each function is declared with its own handler, so a call goes straight to it.
    for (const RuleFunction& function : RuleFunctions()) {
        auto dispatch = [this, &function](const std::string&, std::vector<Value>& args) {
            return Dispatch(function, args);
        };
        if (!fsScript->declareFunction(function.declaration, dispatch, "", "", &error)) {
            std::fprintf(stderr, "Rule function not declared: %s: %s\n", function.declaration, error.c_str());
            registered_ = false;  // try again at the next compile
        } else if (function.runOnly) {
            fsScript->setRunOnly(function.name);
        }
    }
}

std::string TdmScriptExecutor::CompileTimeoutMessage(const std::string& ruleName, uint32_t limitMs) {
    return "Rule \"" + ruleName + "\" did not finish compiling within " + std::to_string((limitMs + 999) / 1000) +
           " s.";
}

bool TdmScriptExecutor::CompileScript() {
    using namespace std::chrono;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;  // guarded by mutex
    bool compiled = false;
    auto compile = [&] {
        compiled = fsScript->compile();
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    };
    // The limit is kept by a thread of its own: a loop with an empty body runs no statement
    // that could look at the clock, but it does look at the abort request.
    std::thread watchdog;
    if (CompileTimeLimitMs > 0) {
        watchdog = std::thread([&] {
            std::unique_lock lock(mutex);
            if (!changed.wait_for(lock, milliseconds(CompileTimeLimitMs), [&] { return done; })) {
                timedOut_ = true;
                fsScript->requestAbort();
            }
        });
    }
    if (CompileAwayFromCaller && QCoreApplication::instance() != nullptr) {
        std::thread compiler(compile);
        for (;;) {
            {
                std::unique_lock lock(mutex);
                if (changed.wait_for(lock, milliseconds(5), [&] { return done; })) break;
            }
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        }
        compiler.join();
    } else {
        compile();
    }
    if (watchdog.joinable()) watchdog.join();
    // The time limit's abort ends this compile only; a stop asked for meanwhile stays.
    if (timedOut_ && !abortAsked_) fsScript->clearAbort();
    if (compiled) timedOut_ = false;  // the limit came as the compile ended
    return compiled;
}

Status TdmScriptExecutor::Compile(const std::string& script) {
    lineContent_ = nullptr;
    timedOut_ = false;
    // A NUL would end the text for every C string on its way; the rule would not be what
    // its file holds.
    if (const std::optional<TextPosition> nul = FindNul(script)) {
        lastError_ = RuleNulMessage(RuleName, *nul);
        return Status::Failure(Status::Kind::CompileError, lastError_, nul->line, nul->character, true);
    }
    // Clearing the script and declaring the rule functions again would give it exactly the
    // declarations it has once they are made, at a third of a compile's time; compiling
    // itself replaces the text, the compiled form and the program's variables.
    if (!registered_) {
        fsScript->clear();
        RegisterFunctions();
    }
    fsScript->setText(script);
    fsScript->setParent(&GlobalUnit::standard());
    // The engine resolves every name at compile time, so `line_content` must exist now; a
    // program that declares its own variable of that name gets the lines in that one.
    fsScript->setVariable("line_content", Value(std::string_view()), "Variant");
    if (CompileScript()) {
        lastError_.clear();
        lineContent_ = fsScript->findVariable("line_content");
        return Status();
    }
    // A compile that gave up has its own text; its place is only how far it came.
    lastError_ = timedOut_ ? CompileTimeoutMessage(RuleName, CompileTimeLimitMs) : fsScript->errorText();
    return Status::Failure(Status::Kind::CompileError, lastError_, fsScript->errorLine(), fsScript->errorCol(),
                           timedOut_);
}

Status TdmScriptExecutor::Execute(const std::string& script, std::string_view lineContent, bool compileFirst) {
    if (compileFirst) {
        Status compiled = Compile(script);
        if (!compiled.Ok()) return compiled;
    }
    if (lineContent_ == nullptr) return Status::Failure(Status::Kind::RuntimeError, "The rule is not compiled", 1, 1);
    try {
        *lineContent_ = Value(lineContent);
        fsScript->run();
    } catch (const RuntimeError& e) {
        return Status::Failure(e.aborted() ? Status::Kind::Aborted : Status::Kind::RuntimeError, e.what(), e.line(),
                               e.col());
    }
    return Status();
}

void TdmScriptExecutor::AddEvent(const std::string& text) {
    if (Channel == nullptr) return;
    Channel->QueueMessage(text);
    Channel->FlushMessages();
}

Value TdmScriptExecutor::CallMethod(const std::string& name, std::vector<Value>& args) {
    const RuleFunction* function = FindRuleFunction(name);
    if (function == nullptr) throw RuntimeError("Unknown rule function: " + name);
    return Dispatch(*function, args);
}

Value TdmScriptExecutor::Dispatch(const RuleFunction& function, std::vector<Value>& args) {
    if (args.size() != function.arity)
        throw RuntimeError(std::string("Wrong number of arguments for ") + function.name + ": " +
                           std::to_string(args.size()) + " instead of " + std::to_string(function.arity));
    return function.handler(*library_, args);
}

void TdmScriptExecutor::fsScriptRunLine(int, int) {
    // Lets the calling thread's pending events be handled. Every statement would make a
    // rule several times slower, so it happens every 256th statement.
    if ((++statementCount_ & 255u) == 0 && QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
}

void TdmScriptExecutor::RequestAbort() {
    abortAsked_ = true;
    fsScript->requestAbort();
}

bool TdmScriptExecutor::AbortRequested() const { return fsScript->abortRequested(); }

}  // namespace quillon
