// The shape of an insert: a table and a column list. Every insert of one shape on a
// session runs through the same prepared statements, found again by comparing the names a
// caller passes with the kept ones byte for byte: no statement text is built, quoted or
// hashed per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvda {

// The names as a caller passes them; the caller owns the texts.
struct ShapeView {
    const char* table = nullptr;
    const char* const* columns = nullptr;
    int32_t count = 0;
};

// Rows as the insert entries take them: `columns` texts per row, row after row; a null
// text is NULL.
struct RowValues {
    const char* const* values = nullptr;
    int32_t columns = 0;
    const char* At(int32_t row, int32_t column) const {
        return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                      static_cast<std::size_t>(column)];
    }
};

// Throws DbError unless the table and every column are plain identifiers and there is at
// least one column. Shapes are checked when they are new to a session; a shape found again
// matched checked names byte for byte.
void CheckShape(const ShapeView& shape);

// A kept copy of a shape's names.
struct InsertShape {
    std::string table;
    std::vector<std::string> columns;

    explicit InsertShape(const ShapeView& v) : table(v.table), columns(v.columns, v.columns + v.count) {}
    bool Matches(const ShapeView& v) const {
        if (static_cast<std::size_t>(v.count) != columns.size() || v.table == nullptr || v.columns == nullptr ||
            table != v.table)
            return false;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (v.columns[i] == nullptr || columns[i] != v.columns[i]) return false;
        return true;
    }
};

// What a session keeps per shape, most recently used first. A loader uses one or a few
// shapes, so the search is a short walk that nearly always stops at the first entry; the
// oldest is dropped beyond `capacity`, so that a caller with ever new column lists cannot
// exhaust the server's statement limit.
template <typename Prepared>
class ShapeCache {
public:
    explicit ShapeCache(std::size_t capacity = 64) : capacity_(capacity) {}

    Prepared* Find(const ShapeView& v) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!it->first.Matches(v)) continue;
            if (it != entries_.begin()) entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().second.get();
        }
        return nullptr;
    }

    Prepared* Keep(const ShapeView& v, std::unique_ptr<Prepared> prepared) {
        Drop(v);
        if (entries_.size() >= capacity_) entries_.pop_back();
        entries_.emplace_front(InsertShape(v), std::move(prepared));
        return entries_.front().second.get();
    }

    void Drop(const ShapeView& v) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first.Matches(v)) {
                entries_.erase(it);
                return;
            }
        }
    }

    void Clear() { entries_.clear(); }

private:
    std::size_t capacity_;
    std::list<std::pair<InsertShape, std::unique_ptr<Prepared>>> entries_;
};

}  // namespace tvda
