#include "RepositoryOutage.h"

#include <algorithm>

#include "tvDaHeader.h"

std::string OutageRetry::Lost(const std::string& description, const std::string& reason) {
    if (inOutage_) {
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

bool RepositoryAnswers(int32_t connection, RepositoryDialect dialect, std::string& reason) {
    if (tvDa::QueryIfRecordExists(connection, ProbeSql(dialect)) == 1) return true;
    reason = tvDa::LastErrorText(connection);
    if (reason.empty()) reason = "the repository does not answer";
    return false;
}

SaveFailure ClassifySaveFailure(int32_t connection, RepositoryDialect dialect) {
    SaveFailure failure;
    failure.reason = tvDa::LastErrorText(connection);
    std::string probeReason;
    if (!tvDa::IsConnected(connection)) {
        failure.kind = SaveFailureKind::Outage;
    } else if (!RepositoryAnswers(connection, dialect, probeReason)) {
        failure.kind = SaveFailureKind::Outage;
        failure.reason = probeReason;
    }
    return failure;
}
