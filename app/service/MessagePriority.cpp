#include "MessagePriority.h"

#include "JournalStream.h"

namespace quillon {

namespace {

enum class Where { Start, Anywhere };

struct Rule {
    Where where;
    std::string_view text;
    int priority;
    bool reasonFollows = false;  // the next message is this one's reason
};

// The first rule that matches decides; a message no rule matches is information.
constexpr Rule kRules[] = {
    // A file left where it is: the channel goes on.
    {Where::Start, "Error moving file ", kJournalWarning},
    {Where::Start, "Stopped in the middle of file ", kJournalWarning},
    {Where::Anywhere, "\" was aborted at Line ", kJournalWarning},
    {Where::Anywhere, " cannot see who writes its files", kJournalWarning},
    {Where::Anywhere, " cannot take files: ", kJournalWarning},
    {Where::Anywhere, "\" holds a NUL byte at offset ", kJournalWarning},
    {Where::Anywhere, "\" already exists; \"", kJournalWarning},
    {Where::Anywhere, " monitor lines were not written", kJournalWarning},
    // Failures: a file, a channel's start, the settings.
    {Where::Start, "Error while processing file ", kJournalError, true},
    {Where::Start, "Error ", kJournalError},
    {Where::Start, "Reason: ", kJournalError},
    {Where::Start, "There are errors in the Rule File", kJournalError},
    {Where::Start, "Settings could not be read", kJournalError},
    {Where::Anywhere, "\" could not be opened: ", kJournalError},
    {Where::Anywhere, "\" is longer than ", kJournalError},
    {Where::Anywhere, "\" holds a NUL byte at Line ", kJournalError},
    {Where::Anywhere, "\" did not finish compiling", kJournalError},
};

}  // namespace

int MessagePriorities::Next(std::string_view text) {
    if (reasonFollows_) {
        reasonFollows_ = false;
        return kJournalError;
    }
    for (const Rule& rule : kRules) {
        const bool match = rule.where == Where::Start ? text.substr(0, rule.text.size()) == rule.text
                                                      : text.find(rule.text) != std::string_view::npos;
        if (match) {
            reasonFollows_ = rule.reasonFollows;
            return rule.priority;
        }
    }
    return kJournalInfo;
}

}  // namespace quillon
