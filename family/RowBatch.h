// Rows queued on the caller's side for the data-access entry InsertRecords: one table and
// one column list, values as texts as InsertRecord takes them, each row with a mark of
// the caller's own (a channel marks a row with its file's line number, so that a row the
// server refuses can be named by its line).
//
// Decision: the queue lives with the caller, the library stays stateless between calls.
// A channel fills a batch while its rule runs, sends it when it is Full() or the shape of
// the next row differs (Accepts() is false) and at the end of a file, before the commit;
// nothing crosses the library boundary but the texts of one call. Limits follow what
// one round trip carries well: 1,000 rows or 1 MiB of values, whichever comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvDa {

class RowBatch {
public:
    static constexpr int32_t kMaxRows = 1000;
    static constexpr std::size_t kMaxBytes = 1 << 20;

    // Whether a row of `table` with the columns `names` may join: the batch is empty or
    // holds rows of exactly this shape.
    bool Accepts(const std::string& table, const std::vector<std::string>& names) const;
    // Queues one row; `values` has one text per name. The shape must be accepted.
    void Add(const std::string& table, const std::vector<std::string>& names,
             const std::vector<std::string>& values, int64_t mark);
    // 1,000 rows or 1 MiB of values: send before adding more.
    bool Full() const { return rows() >= kMaxRows || bytes_ >= kMaxBytes; }
    bool Empty() const { return marks_.empty(); }
    int32_t rows() const { return static_cast<int32_t>(marks_.size()); }
    // The mark of row `row`; -1 for an index out of range (such as a failure that named
    // no row).
    int64_t MarkOf(int32_t row) const;
    void Clear();

    const std::string& table() const { return table_; }
    const std::vector<std::string>& names() const { return names_; }
    // Every value, row after row.
    const std::vector<std::string>& values() const { return values_; }

private:
    std::string table_;
    std::vector<std::string> names_;
    std::vector<std::string> values_;
    std::vector<int64_t> marks_;
    std::size_t bytes_ = 0;
};

}  // namespace tvDa
