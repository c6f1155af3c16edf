#include "RuleDryRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ExecutorChannel.h"
#include "RowSink.h"
#include "ScriptExecutor.h"
#include "TextLineReader.h"

namespace quillon {

// The channel of a dry run: monitor messages and message boxes go to the sink. It is
// never asked to stop (Stop ends the rule itself).
class RuleDryRun::Channel : public ExecutorChannel {
public:
    explicit Channel(DryRunSink& sink) : sink_(sink) {}
    void QueueMessage(std::string text) override { pending_.push_back(std::move(text)); }
    void FlushMessages() override {
        for (const std::string& text : pending_) sink_.Event(text);
        pending_.clear();
    }
    void ShowMessageOnMain(const std::string& text) override { sink_.Message(text); }
    // A refused row or a text that is no number is shown like a message of the rule.
    void Alert(const std::string& text) override { sink_.Message(text); }
    bool StopRequested() const override { return false; }

private:
    DryRunSink& sink_;
    std::vector<std::string> pending_;
};

// The repository of a dry run: every row goes to the sink.
class RuleDryRun::Rows : public RowSink {
public:
    explicit Rows(DryRunSink& sink) : sink_(sink) {}
    bool SaveRow(const std::string& table, const std::vector<std::string>& names,
                  const std::vector<std::string>& values) override {
        sink_.Row(table, names, values);
        return true;
    }

private:
    DryRunSink& sink_;
};

RuleDryRun::RuleDryRun(DryRunSink& sink)
    : sink_(sink),
      channel_(std::make_unique<Channel>(sink)),
      rows_(std::make_unique<Rows>(sink)),
      executor_(std::make_unique<TdmScriptExecutor>()) {
    executor_->Init(-1, channel_.get());
    executor_->SetRowSink(rows_.get());
}

RuleDryRun::~RuleDryRun() = default;

bool RuleDryRun::SetSyntaxFromRuleFile(std::string_view path) { return executor_->SetSyntaxFromRuleFile(path); }
bool RuleDryRun::SetSyntaxType(std::string_view name) { return executor_->SetSyntaxType(name); }
const std::string& RuleDryRun::SyntaxType() const { return executor_->SyntaxType(); }

void RuleDryRun::Stop() { executor_->RequestAbort(); }

bool RuleDryRun::Run(const std::string& ruleText, const std::vector<std::string>& inputFiles) {
    const Status compiled = executor_->Compile(ruleText);
    if (!compiled.Ok()) {
        sink_.Error(compiled.text, compiled.line, compiled.character, false);
        return false;
    }
    for (const std::string& input : inputFiles) {
        const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            sink_.InputError(input, std::strerror(errno));
            return false;
        }
        struct Closer {
            int fd;
            ~Closer() { close(fd); }
        } closer{fd};
        // Run as it is read, as a channel does: memory does not grow with the input.
        TextLineReader reader = TextLineReader::FromDescriptor(fd);
        bool compileFirst = true;
        for (std::string lineContent; reader.Next(lineContent);) {
            if (lineContent.empty()) continue;
            const Status ran = executor_->Execute(ruleText, lineContent, compileFirst);
            if (!ran.Ok()) {
                sink_.Error(ran.text, ran.line, ran.character, ran.kind == Status::Kind::Aborted);
                return false;
            }
            compileFirst = false;
        }
        if (reader.Error() != 0) {
            sink_.InputError(input, std::strerror(reader.Error()));
            return false;
        }
    }
    return true;
}

}  // namespace quillon
