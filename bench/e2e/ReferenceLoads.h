// The loads a user reaches for instead of a loader, timed on the same demo files as the
// road, into a MEASUREMENT-shaped table of their own on the test MariaDB server:
//   - the short Python script with pymysql's executemany and one commit per file
//     (executemany.py; Debian's python3-pymysql, which `scripts/install-deps.sh --bench`
//     installs);
//   - LOAD DATA LOCAL INFILE of the same rows, one commit per file.
// Both convert the lines as the demo rule does, so they write the rows the road writes.
#pragma once

#include <string>
#include <vector>

#include "RawInsert.h"

namespace benche2e {

// CREATE TABLE text of a table shaped like the demo repository's MEASUREMENT.
std::string MeasurementTableSql(const std::string& table);

// Seconds the Python script took to load `files` into `table`; negative on failure, the
// reason in *error.
double ExecutemanySeconds(const benchinsert::MariaDbServer& server, const std::string& table,
                          const std::vector<std::string>& files, std::string* error);

// Seconds LOAD DATA LOCAL INFILE took to load the rows of `files` into `table`, one file
// and one commit after the other. The rows are written to tab-separated files in
// `workFolder` beforehand, outside the timing. Negative on failure, the reason in *error.
double LoadDataSeconds(const benchinsert::MariaDbServer& server, const std::string& table,
                       const std::vector<std::string>& files, const std::string& workFolder,
                       std::string* error);

}  // namespace benche2e
