#include "FirebirdColumnTypes.h"

#include <cfloat>
#include <cstdint>

#include "FirebirdParams.h"

namespace tvda::firebird {
namespace {

// The most bytes one character takes in an engine character set; 0 when not known.
int MaxBytesPerChar(short charset) {
    switch (charset) {
        case 3: return 3;  // UNICODE_FSS
        case kCharsetUtf8: return 4;
        case 5: case 6: case 44: case 56: case 57: case 67: case 68: return 2;  // double-byte sets
        case 69: return 4;  // GB18030
        default: return charset >= 2 && charset <= 70 ? 1 : 0;
    }
}

}  // namespace

ColumnType ColumnTypeOf(const XSQLVAR& v, const char* name) {
    ColumnType c;
    c.name = name;
    const int type = v.sqltype & ~1;
    switch (type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // A NUMERIC or DECIMAL is held as such an integer, scaled; the engine checks
            // the integer's range, not the declared precision.
            c.kind = v.sqlscale < 0 ? ColumnType::Kind::Scaled : ColumnType::Kind::Integer;
            c.scale = -v.sqlscale;
            c.min = type == SQL_SHORT ? INT16_MIN : type == SQL_LONG ? INT32_MIN : INT64_MIN;
            c.max = type == SQL_SHORT ? INT16_MAX : type == SQL_LONG ? INT32_MAX : INT64_MAX;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            c.kind = ColumnType::Kind::Float;
            c.maxMagnitude = type == SQL_FLOAT ? FLT_MAX : DBL_MAX;
            break;
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
            c.kind = ColumnType::Kind::Date;
            c.wordsAllowed = true;
            break;
        case SQL_TEXT:
        case SQL_VARYING: {
            const auto charset = static_cast<short>(v.sqlsubtype & 0xff);
            c.kind = ColumnType::Kind::Text;
            c.bytes = charset == kCharsetNone || charset == kCharsetOctets;
            const int perChar = c.bytes ? 1 : MaxBytesPerChar(charset);
            if (perChar > 0 && v.sqllen > 0) c.maxLength = static_cast<std::size_t>(v.sqllen / perChar);
            break;
        }
        default:
            break;
    }
    return c;
}

}  // namespace tvda::firebird
