#include "BatchedRows.h"

#include "tvDaHeader.h"

bool BatchedRows::WriteRow(const std::string& table, const std::vector<std::string>& names,
                           const std::vector<std::string>& values) {
    refusal_.clear();
    if (failure_) return false;
    if (!tvDa::CheckRecord(connection_, table.c_str(), names, values)) {
        refusal_ = tvDa::LastErrorText(connection_);
        if (refusal_.empty()) refusal_ = "the row was refused";
        return false;
    }
    if (!batch_.Accepts(table, names) && !Send()) return false;
    batch_.Add(table, names, values, line_);
    return !batch_.Full() || Send();
}

bool BatchedRows::Flush() { return !failure_ && Send(); }

bool BatchedRows::Send() {
    int32_t refused = -1;
    if (tvDa::InsertRecords(connection_, batch_, &refused)) return true;
    std::string reason = tvDa::LastErrorText(connection_);
    // The library names the row by its place in the call; the line says more here.
    const std::string place = "row " + std::to_string(refused) + " refused: ";
    if (refused >= 0 && reason.compare(0, place.size(), place) == 0) reason.erase(0, place.size());
    const int64_t mark = batch_.MarkOf(refused);
    failure_ = Failure{reason.empty() ? "the rows were not saved" : reason, mark > 0 ? mark : 0};
    batch_.Clear();
    return false;
}

std::string BatchedRows::FailureText(const std::string& path) const {
    if (!failure_) return {};
    if (failure_->lineNumber > 0)
        return "The repository refused the row of line " + std::to_string(failure_->lineNumber) + " of file \"" +
               path + "\"; no row of the file was saved: " + failure_->reason;
    return "The rows of file \"" + path + "\" could not be saved; no row of the file was saved: " + failure_->reason;
}
