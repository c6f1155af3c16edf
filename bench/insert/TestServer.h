// The test MariaDB server the benchmarks write to, as the tests name it.
#pragma once

#include <optional>

#include "RawInsert.h"

namespace benchinsert {

// The server named by QUILLON_TEST_MYSQL ("host/port:schema", the port 3306 when left out)
// with QUILLON_TEST_MYSQL_USER and QUILLON_TEST_MYSQL_PASSWORD (both "quillon" when
// unset); none when the variable is unset, empty or without a schema.
std::optional<MariaDbServer> TestServer();

}  // namespace benchinsert
