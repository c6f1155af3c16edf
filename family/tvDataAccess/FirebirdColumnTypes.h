// What the described parameters of a Firebird insert tell of their columns' types, for
// checking rows before they are queued (ColumnCheck.h).
#pragma once

#include <ibase.h>

#include "ColumnCheck.h"

namespace tvda::firebird {

// The column `name` (the caller's text, copied) as its parameter `v` was described,
// before a binding overwrites the description.
ColumnType ColumnTypeOf(const XSQLVAR& v, const char* name);

}  // namespace tvda::firebird
