/*
 * The first Add fixes the batch's table and column list; each later row appends its values flat to
 * values_, its byte count to bytes_ and its mark to marks_. Clear resets all of these, so the next
 * Add sets a new shape.
 */
#include "RowBatch.h"

#include <stdexcept>

namespace tvDa {

bool RowBatch::Accepts(const std::string& table, const std::vector<std::string>& names) const {
    return Empty() || (table == table_ && names == names_);
}

void RowBatch::Add(const std::string& table, const std::vector<std::string>& names,
                   const std::vector<std::string>& values, int64_t mark) {
    // Both checks throw before anything is changed, so a refused row leaves the batch as it was.
    if (!Accepts(table, names)) throw std::logic_error("RowBatch: a row of another table or column list");
    if (values.size() != names.size()) throw std::logic_error("RowBatch: one value per name");
    if (Empty()) {
        table_ = table;
        names_ = names;
    }
    for (const std::string& v : values) {
        bytes_ += v.size();
        values_.push_back(v);
    }
    marks_.push_back(mark);
}

int64_t RowBatch::MarkOf(int32_t row) const {
    return row >= 0 && row < rows() ? marks_[static_cast<std::size_t>(row)] : -1;
}

void RowBatch::Clear() {
    table_.clear();
    names_.clear();
    values_.clear();
    marks_.clear();
    bytes_ = 0;
}

}  // namespace tvDa
