/*
 * Turns one fetched output variable into a dataset cell according to its engine type, reading the
 * buffer that Descriptor::AllocateOutput laid out. Scaled integers become decimal text. Dates and
 * times are rebased to a day count from 1899 and formatted. Blobs are read whole within the
 * fetch's transaction. An array throws.
 */
#include "FirebirdCells.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "CalendarTime.h"
#include "Diagnostics.h"
#include "FirebirdBlob.h"
#include "NumberText.h"

namespace tvda::firebird {
namespace {

// Subtracting this moves an engine day number onto CivilFromDays1899's count, so engine day 15018
// becomes day 0.
constexpr int64_t kMjdOf1899 = 15018;  // ISC dates count days from 1858-11-17

// Copies a T out of the raw buffer bytes instead of reading them through a cast pointer of another
// type.
template <typename T>
T Load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

Cell ReadCell(const XSQLVAR& v, isc_db_handle* db, isc_tr_handle* tr) {
    // A negative indicator marks NULL. A variable with no indicator is never treated as NULL here.
    if (v.sqlind != nullptr && *v.sqlind < 0) return Cell::Null();
    const char* p = v.sqldata;
    // Clearing the low bit drops the nullable flag, so each case matches the bare type.
    switch (v.sqltype & ~1) {
    case SQL_TEXT: {
        std::string s(p, static_cast<std::size_t>(v.sqllen));
        // CHAR pads with blanks; give the value as stored, as MariaDB does. Octets stay whole.
        if ((v.sqlsubtype & 0xff) != 1) s.erase(s.find_last_not_of(' ') + 1);
        return Cell::Text(std::move(s));
    }
    case SQL_VARYING:
        // A VARYING buffer holds a two-byte length first, then that many bytes.
        return Cell::Text(std::string(p + 2, static_cast<std::size_t>(Load<short>(p))));
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const int type = v.sqltype & ~1;
        const int64_t value = type == SQL_SHORT  ? Load<short>(p)
                              : type == SQL_LONG ? Load<ISC_LONG>(p)
                                                 : Load<ISC_INT64>(p);
        // A nonzero scale marks NUMERIC or DECIMAL. For example, 12345 at scale -2 goes to
        // FormatScaled as the exact integer and its scale, never through a float.
        return v.sqlscale == 0 ? Cell::Integer(value) : Cell::Decimal(FormatScaled(value, v.sqlscale));
    }
    case SQL_FLOAT: {
        const float f = Load<float>(p);
        return Cell::Float(f, FormatFloat(f));
    }
    case SQL_DOUBLE: {
        const double d = Load<double>(p);
        return Cell::Float(d, FormatDouble(d));
    }
    case SQL_TIMESTAMP: {
        const auto ts = Load<ISC_TIMESTAMP>(p);
        CalendarTime t;
        const int64_t days = static_cast<int64_t>(ts.timestamp_date) - kMjdOf1899;
        CivilFromDays1899(days, t.year, t.month, t.day);
        // Engine times count tenths of a millisecond, so multiplying by 100 gives microseconds;
        // 10000 units make one second.
        t.micros = static_cast<int64_t>(ts.timestamp_time) * 100;
        return Cell::DateTime(DateTimeNumber(days, t.micros), FormatTimestamp(t));
    }
    case SQL_TYPE_DATE: {
        const int64_t days = static_cast<int64_t>(Load<ISC_DATE>(p)) - kMjdOf1899;
        int y, m, d;
        CivilFromDays1899(days, y, m, d);
        return Cell::DateTime(static_cast<double>(days), FormatDate(y, m, d));
    }
    case SQL_TYPE_TIME: {
        const int64_t micros = static_cast<int64_t>(Load<ISC_TIME>(p)) * 100;
        // A bare time of day is placed on day 0.
        return Cell::DateTime(DateTimeNumber(0, micros), FormatTimeOfDay(micros));
    }
    case SQL_BOOLEAN:
        return Cell::Boolean(Load<unsigned char>(p) != 0);
    case SQL_BLOB:
        return Cell::Text(ReadBlob(db, tr, Load<ISC_QUAD>(p)));
    case SQL_NULL:
        return Cell::Null();
    default:
        // After AllocateOutput has turned unknown types into VARYING, arrays are what is left to
        // reach this point. The message names the column by its alias.
        throw DbError("column " + Quoted(std::string_view(v.aliasname, static_cast<std::size_t>(v.aliasname_length))) +
                      " is an array, which cannot be read");
    }
}

std::string ColumnName(const XSQLVAR& v) {
    if (v.aliasname_length > 0) return std::string(v.aliasname, static_cast<std::size_t>(v.aliasname_length));
    return std::string(v.sqlname, static_cast<std::size_t>(v.sqlname_length));
}

}  // namespace tvda::firebird
