// ChannelWork: the parts of a channel that its worker's run (ScanRun.h) and each file's
// run (FileRun.h) work with. They belong to TChannelObj and outlive the run; while the
// worker runs it is their only user (the counters excepted, which any thread reads).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace quillon {

class ChannelCounters;
class ClaimRoster;
class ExecutorChannel;
class LoadLedger;
class RuleRunWatch;
class TdmScriptExecutor;
class UnmovableFiles;
struct ChannelSettings;
struct FileOutcome;

// The channel's side of a file's end: its monitor lines, its counters and the stop-all
// action where one is due. TChannelObj implements it.
class FileOutcomeSink {
public:
    virtual ~FileOutcomeSink() = default;
    virtual void Conclude(const FileOutcome& outcome) = 0;
};

struct ChannelWork {
    const ChannelSettings& settings;
    ExecutorChannel& messages;  // the channel's QueueMessage and FlushMessages
    TdmScriptExecutor& executor;
    const std::string& ruleText;
    int32_t repository;
    LoadLedger* ledger;          // null without "Load ledger"
    ChannelCounters& counters;
    RuleRunWatch& runWatch;
    UnmovableFiles& unmovable;   // lives across runs
    const std::atomic<bool>& stopInFile;
    ClaimRoster* roster;         // null: files are read where they lie
    FileOutcomeSink& outcomes;
};

}  // namespace quillon
