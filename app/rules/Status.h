// Status: how one step of the engine ended (compiling a rule, running it on a line, starting
// a channel, processing a file), in one value: its kind, the text and where in the rule (line and character, both from 1; 0
// when the failure has no place in the rule). A step reports and goes on; only the front
// ends (windows, the service form, the command-line tools) turn a failure into a message
// box, a monitor line or a line on standard error.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace quillon {

struct Status {
    enum class Kind {
        Ok,
        CompileError,  // the rule does not compile (also a compile that gave up)
        RuntimeError,  // the rule failed while it ran
        Aborted,       // the run was ended from outside (TdmScriptExecutor::RequestAbort, a stop)
        Failed,        // anything else: a setting, a folder, a connection, a file that cannot be read
    };

    Kind kind = Kind::Ok;
    std::string text;  // the engine's text; empty when Ok
    int32_t line = 0;
    int32_t character = 0;
    // The text says for itself where the failure is, or the place is only how far a step
    // came (a NUL in the rule, a compile that gave up): Located() is the text alone.
    bool placeInText = false;

    bool Ok() const { return kind == Kind::Ok; }
    static Status Failure(Kind kind, std::string text, int32_t line, int32_t character, bool placeInText = false) {
        return Status{kind, std::move(text), line, character, placeInText};
    }
    // A failure with no place in a rule: Located() is the text alone.
    static Status Failure(Kind kind, std::string text) { return Failure(kind, std::move(text), 0, 0, true); }
    // The text with its place, as a message box or the monitor shows it:
    // text + " at Line L Char C".
    std::string Located() const {
        if (placeInText) return text;
        return text + " at Line " + std::to_string(line) + " Char " + std::to_string(character);
    }
};

}  // namespace quillon
