/*
 * Each row goes through Take: the check of its shape is found or opened, its values are checked,
 * and it joins the one batch. That batch is sent at once on a shape change or at Flush, or handed
 * to the BatchSender when full. Settle and Keep turn a sender's outcome into failure_, which no
 * method here resets, so every later call gives false.
 */
#include "BatchedRows.h"

namespace quillon {

bool BatchedRows::SaveRow(const std::string& table, const std::vector<std::string>& names,
                          const std::vector<std::string>& values) {
    const bool taken = Take(table, names, values);
    // On a failed batch refusal_ stays empty, so only a check's or shape's refusal carries a
    // reason.
    return Counted(taken, taken ? std::string() : refusal_);
}

bool BatchedRows::Take(const std::string& table, const std::vector<std::string>& names,
                       const std::vector<std::string>& values) {
    // Cleared first so an earlier row's refusal never carries over.
    refusal_.clear();
    if (failure_) return false;
    const tvDa::RowCheck* check = CheckOf(table, names);
    if (check == nullptr) return false;
    std::string why = check->Refusal(values);
    if (!why.empty()) {
        // A batch refused meanwhile came first in the file: its failure is the file's.
        if (!Settle()) return false;
        refusal_ = std::move(why);
        return false;
    }
    // A new shape sends the queued rows at once, so rows keep the rule's save order.
    if (!batch_.Accepts(table, names) && !Flush()) return false;
    batch_.Add(table, names, values, line_);
    return !batch_.Full() || Hand();
}

const tvDa::RowCheck* BatchedRows::CheckOf(const std::string& table, const std::vector<std::string>& names) {
    const auto matches = [&](const ShapeCheck& c) { return c.table == table && c.names == names; };
    // Rows of one shape in a row find their check here without a search.
    if (lastCheck_ < checks_.size() && matches(checks_[lastCheck_])) return checks_[lastCheck_].check.get();
    for (std::size_t i = 0; i < checks_.size(); ++i)
        if (matches(checks_[i])) {
            lastCheck_ = i;
            return checks_[i].check.get();
        }
    // Opening uses the connection: the batch under way goes first, and a failure of the
    // open is then the connection's last error, not the sender's.
    if (!Settle()) return nullptr;
    std::unique_ptr<tvDa::RowCheck> check = tvDa::RowCheck::Open(connection_, table, names);
    if (!check) {
        refusal_ = tvDa::LastErrorText(connection_);
        if (refusal_.empty()) refusal_ = "the row was refused";
        return nullptr;
    }
    lastCheck_ = checks_.size();
    checks_.push_back({table, names, std::move(check)});
    return checks_.back().check.get();
}

bool BatchedRows::Hand() {
    if (failure_) return false;
    if (!sender_) sender_ = std::make_unique<BatchSender>(connection_);
    // Send gives false only after an earlier failure; Settle then records it through Wait and
    // gives false.
    return sender_->Send(batch_) || Settle();
}

// Settling first lets the batch under way reach the server before this one; an empty batch costs
// no round trip.
bool BatchedRows::Flush() { return Settle() && (batch_.Empty() || Keep(BatchSender::SendNow(connection_, batch_))); }

bool BatchedRows::Settle() {
    if (failure_) return false;
    // Without a sender no batch was ever handed over, so there is nothing to wait for.
    return !sender_ || Keep(sender_->Wait());
}

bool BatchedRows::Keep(const BatchSender::Outcome& outcome) {
    if (outcome.sent) return true;
    failure_ = Failure{outcome.reason, outcome.refusedMark};
    // The queued rows are dropped with the failing file.
    batch_.Clear();
    return false;
}

std::string BatchedRows::FailureText(const std::string& path) const {
    if (!failure_) return {};
    // A named row gives the row's text; otherwise the whole file is reported unsaved.
    if (failure_->lineNumber > 0) return RefusedRowText(path, failure_->lineNumber, failure_->reason);
    return "The rows of file \"" + path + "\" could not be saved; no row of the file was saved: " + failure_->reason;
}

}  // namespace quillon
