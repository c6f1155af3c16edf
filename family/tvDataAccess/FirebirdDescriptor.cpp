/*
 * Owns the malloc'ed XSQLDA and one shared buffer for the output variables. Resize discards any
 * earlier description. After a describe has filled sqld, AllocateOutput normalizes each type,
 * gives each variable an 8-byte aligned slot in a single allocation, and points the variable at
 * that slot and at its null indicator.
 */
#include "FirebirdDescriptor.h"

#include <cstddef>
#include <new>

namespace tvda::firebird {

void Descriptor::Resize(short n) {
    // calloc zeroes the area, so sqld and every variable start at zero. A request below 1 still
    // gets room for one variable.
    da_.reset(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n < 1 ? 1 : n))));
    if (!da_) throw std::bad_alloc();
    da_->version = SQLDA_VERSION1;
    da_->sqln = n < 1 ? 1 : n;
}

void Descriptor::AllocateOutput() {
    std::size_t size = 0;
    std::vector<std::size_t> offsets;
    for (int i = 0; i < count(); ++i) {
        XSQLVAR& v = var(i);
        switch (v.sqltype & ~1) {
        case SQL_TEXT: case SQL_VARYING: case SQL_SHORT: case SQL_LONG: case SQL_INT64:
        case SQL_FLOAT: case SQL_DOUBLE: case SQL_TIMESTAMP: case SQL_TYPE_DATE:
        case SQL_TYPE_TIME: case SQL_BLOB: case SQL_ARRAY: case SQL_BOOLEAN: case SQL_NULL:
            break;
        case SQL_D_FLOAT:
            v.sqltype = SQL_DOUBLE;
            v.sqllen = sizeof(double);
            break;
        default:
            v.sqltype = SQL_VARYING;
            v.sqllen = 256;
            v.sqlsubtype = 0;
            v.sqlscale = 0;
            break;
        }
        v.sqltype |= 1;  // always report nulls through sqlind
        std::size_t bytes = static_cast<std::size_t>(v.sqllen);
        // A VARYING value needs two more bytes for its length word.
        if ((v.sqltype & ~1) == SQL_VARYING) bytes += 2;
        // Rounds the offset up to a multiple of 8 (13 becomes 16), so each value starts aligned.
        size = (size + 7) & ~std::size_t(7);
        offsets.push_back(size);
        // A zero-length variable still takes one byte, so the next offset differs from its own.
        size += bytes < 1 ? 1 : bytes;
    }
    data_.reset(new char[size + 8]);
    indicators_.assign(static_cast<std::size_t>(count()), 0);
    // Pointers are set only once the one buffer exists, because the offsets are known before it is
    // allocated.
    for (int i = 0; i < count(); ++i) {
        var(i).sqldata = data_.get() + offsets[static_cast<std::size_t>(i)];
        var(i).sqlind = &indicators_[static_cast<std::size_t>(i)];
    }
}

}  // namespace tvda::firebird
