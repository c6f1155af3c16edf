// What a shape's prepared insert knows of one column, and the check of a value against it
// before the row is queued for a later statement (loading in batches): the value is
// refused here only when the server's own conversion would refuse it for certain.
//
// Decision: the check is conservative. It refuses what no server setting accepts (a text
// that is no number for a number column, a number beyond what the column stores, a text
// longer than the column, bytes that are no UTF-8 for a column with a character set, an
// empty date). What it cannot judge without the server (a date the server's modes may or
// may not take, a character the column's set lacks) passes, and the server has the last
// word when the rows are sent. So a row the per-row road would store is never refused
// here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvda {

struct ColumnType {
    enum class Kind {
        Any,       // not checked (blobs, booleans, bit fields, enumerations ...)
        Integer,   // whole numbers in [min, max]; a fraction is rounded
        Scaled,    // numbers stored as integers in [min, max] after scaling by 10^scale
        Decimal,   // at most `digits` digits before the point after rounding to `scale`
        Float,     // finite numbers of at most `maxMagnitude`
        Date,      // dates, times and time stamps
        Text,      // at most `maxLength` characters (or bytes with `bytes`); 0: no limit
    };
    Kind kind = Kind::Any;
    std::string name;  // for the message
    // Integer and Scaled: the stored integer's range; an unsigned column (`isUnsigned`,
    // also for Decimal and Float) takes 0 to `umax` instead.
    int64_t min = 0, max = 0;
    bool isUnsigned = false;
    uint64_t umax = 0;
    int scale = 0;    // Scaled and Decimal: decimals
    int digits = 0;   // Decimal: digits before the point
    double maxMagnitude = 0;  // Float
    // Date: whether the server takes words ("NOW", "TODAY", month names).
    bool wordsAllowed = false;
    // Text: the limit, counted in bytes (a column without a character set, which also
    // takes bytes that are no UTF-8) or in UTF-8 characters.
    std::size_t maxLength = 0;
    bool bytes = false;
};

// Why `value` cannot go into `column` ("" when it may): a text naming the column, as
// the message of a refused row.
std::string RefusalOf(const ColumnType& column, std::string_view value);

// The check of rows of one shape, as the entry OpenRowCheck hands it out: the columns'
// types, copied once from the shape's prepared insert. Judging a row with it touches
// neither the connection nor its lock, so rows are checked while another thread sends
// earlier rows on the same connection.
struct RowCheck {
    std::vector<ColumnType> columns;
};

// Why the row `values` (one per column of the check, null for NULL) cannot go in: the
// first refused value's reason, "" when every value may.
std::string RowRefusal(const std::vector<ColumnType>& columns, const char* const* values, std::size_t count);

}  // namespace tvda
