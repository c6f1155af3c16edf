/*
 * Turns repository losses into a retry pause and messages: Lost starts or lengthens an outage,
 * Answered ends it, and ClassifySaveFailure uses the probe in RepositoryAnswers to tell outages
 * from other failed saves.
 */
#include "RepositoryOutage.h"

#include <algorithm>

#include "tvDaHeader.h"

namespace quillon {

std::string OutageRetry::Lost(const std::string& description, const std::string& reason) {
    if (inOutage_) {
        // A repeated loss during the outage doubles the pause up to kLongestPauseSeconds and stays
        // silent, so one outage gives one message.
        pauseSeconds_ = std::min(pauseSeconds_ * 2, kLongestPauseSeconds);
        return {};
    }
    inOutage_ = true;
    pauseSeconds_ = kFirstPauseSeconds;
    return "Channel \"" + description + "\" lost its repository: " + reason + "; retrying in " +
           std::to_string(pauseSeconds_) + " s.";
}

std::string OutageRetry::Answered(const std::string& description) {
    const bool was = inOutage_;
    inOutage_ = false;
    pauseSeconds_ = kFirstPauseSeconds;
    return was ? "Channel \"" + description + "\" reconnected." : std::string();
}

Status RepositoryAnswers(int32_t connection, RepositoryDialect dialect) {
    // Only the result 1 counts as an answer; a blank error text gets a reason of its own.
    if (tvDa::QueryIfRecordExists(connection, ProbeSql(dialect)) == 1) return Status();
    std::string reason = tvDa::LastErrorText(connection);
    if (reason.empty()) reason = "the repository does not answer";
    return Status::Failure(Status::Kind::Failed, reason);
}

SaveFailure ClassifySaveFailure(int32_t connection, RepositoryDialect dialect) {
    SaveFailure failure;
    failure.reason = tvDa::LastErrorText(connection);
    if (!tvDa::IsConnected(connection)) {
        failure.kind = SaveFailureKind::Outage;
    } else if (const Status probe = RepositoryAnswers(connection, dialect); !probe.Ok()) {
        failure.kind = SaveFailureKind::Outage;
        failure.reason = probe.text;
    }
    return failure;
}

}  // namespace quillon
