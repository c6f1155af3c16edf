// A channel's repository outage: telling a lost connection from a refused row after a
// failed SaveResult, and the growing pauses with the two monitor texts while the channel
// waits for the repository to come back.
//
// Order for the channel's worker (the only caller; every call here may block for the
// data-access library's statement timeout):
//   1. A row of the file's sink (FileRowSink.h), or its begin, ledger or commit failed:
//      ClassifySaveFailure.
//   2. RefusedRow: the file failed for a reason of its own (its own handling).
//      Outage: end the file's transaction with a rollback (per-row mode has none), leave
//      the file where it is, queue OutageRetry::Lost's text.
//   3. Wait PauseSeconds() (a stop request ends the wait), then RepositoryAnswers.
//      No: OutageRetry::Lost again (no text; the pause grows), back to 3.
//      Yes: queue OutageRetry::Answered's text and take the file again from its first line.
#pragma once

#include <cstdint>
#include <string>

#include "RepositoryDialect.h"
#include "Status.h"

namespace quillon {

class OutageRetry {
public:
    static constexpr int kFirstPauseSeconds = 1;
    static constexpr int kLongestPauseSeconds = 60;

    // An outage was found, or a try after a pause failed. Gives the monitor text
    // "Channel \"<description>\" lost its repository: <reason>; retrying in <N> s." when
    // the outage begins, "" on every later call of the same outage, whose pause doubles
    // (1, 2, 4 ... at most 60 s).
    std::string Lost(const std::string& description, const std::string& reason);
    // The repository answered: "Channel \"<description>\" reconnected." when an outage
    // was under way ("" otherwise); the next outage begins again at the first pause.
    std::string Answered(const std::string& description);

    bool InOutage() const { return inOutage_; }
    // Seconds to wait before the next try.
    int PauseSeconds() const { return pauseSeconds_; }

private:
    bool inOutage_ = false;
    int pauseSeconds_ = kFirstPauseSeconds;
};

enum class SaveFailureKind { RefusedRow, Outage };

struct SaveFailure {
    SaveFailureKind kind = SaveFailureKind::RefusedRow;
    std::string reason;  // the data-access library's, for the monitor
};

// After a failed SaveResult or commit on `connection`: an outage when the library no
// longer holds the connection (the server dropped it, a statement timed out, the open
// transaction went with it) or the server does not answer a probe; a refused row when it
// answers. The reason is the failed statement's, or the probe's when the probe failed.
SaveFailure ClassifySaveFailure(int32_t connection, RepositoryDialect dialect);

// Whether the repository answers a probe now (the library re-opens a dropped connection
// for it). An open transaction that the server rolled back must be ended first: until
// then the library refuses every statement. Failed, saying why, when it does not.
Status RepositoryAnswers(int32_t connection, RepositoryDialect dialect);

}  // namespace quillon
