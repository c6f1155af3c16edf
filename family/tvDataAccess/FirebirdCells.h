// Fetched columns of the Firebird back end as the dataset's cells, and their names.
#pragma once

#include <ibase.h>

#include <string>

#include "ResultSet.h"

namespace tvda::firebird {

// The value of a fetched output variable (a blob is read in `tr`). Throws DbError for an
// array, which the dataset cannot read.
Cell ReadCell(const XSQLVAR& v, isc_db_handle* db, isc_tr_handle* tr);

// The column's alias, or its name when it has none.
std::string ColumnName(const XSQLVAR& v);

}  // namespace tvda::firebird
