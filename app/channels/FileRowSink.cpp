/*
 * Counts each row a sink saved or refused, keeps the first refusal's reason, and after a failure
 * asks the connection whether the repository is gone. PerRowSink inserts each row at once and
 * passes its answer through that count.
 */
#include "FileRowSink.h"

#include "RepositoryDialect.h"
#include "tvDaHeader.h"

namespace quillon {

bool FileRowSink::Counted(bool saved, const std::string& refusal) {
    if (saved) {
        ++taken_;
        return true;
    }
    ++refused_;
    if (firstRefusal_.empty()) firstRefusal_ = refusal;
    // Skipped once an outage is held, so the first one stands for the file, and when there is no
    // connection (negative).
    if (!outage_ && connection_ >= 0) {
        SaveFailure failure = ClassifySaveFailure(connection_, DialectOfConnection(connection_));
        if (failure.kind == SaveFailureKind::Outage) outage_ = std::move(failure);
    }
    return false;
}

std::string RefusedRowText(const std::string& path, int64_t lineNumber, const std::string& reason) {
    return "The repository refused the row of line " + std::to_string(lineNumber) + " of file \"" + path +
           "\"; no row of the file was saved: " + reason;
}

bool PerRowSink::SaveRow(const std::string& table, const std::vector<std::string>& names,
                         const std::vector<std::string>& values) {
    // Cleared first, so Refusal() speaks only of this row.
    refusal_.clear();
    // Only a return of 1 counts as saved; anything else is a refusal.
    if (tvDa::InsertRecord(connection_, table.c_str(), names, values) == 1) return Counted(true);
    refusal_ = tvDa::LastErrorText(connection_);
    // The rule's message always has a reason to show.
    if (refusal_.empty()) refusal_ = "the row was refused";
    return Counted(false, refusal_);
}

}  // namespace quillon
