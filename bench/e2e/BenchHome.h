// The program home of one benchmark run (what QUILLON_HOME points at): QUILLON.GDB with
// the single enabled channel "Demo", rules/demo.arp, the scanned and processed folders and
// the channel's repository, a Firebird file or a schema of the test MariaDB server.
#pragma once

#include <cstdint>
#include <string>

#include "RawInsert.h"

namespace benche2e {

struct BenchHome {
    std::string root;       // ends with '/'
    std::string settings;   // QUILLON.GDB
    std::string scanned;    // ends with '/'
    std::string processed;  // ends with '/'
    std::string firebird;   // demo/DEMO.FDB, the Firebird repository
};

// Makes a fresh home under `root` (an empty folder) the way a new program folder is
// made: the settings database from the project's scripts with the demo channel, whose
// repository is a new Firebird file holding MEASUREMENT. Returns "" or the error text.
std::string MakeBenchHome(const std::string& root, BenchHome& home);

// Sets the channel's scan interval. "" or the error text.
std::string SetScanInterval(const BenchHome& home, int milliseconds);

// The system option "Commit per file" in the home's Quillon.ini. "" or the error text.
std::string SetCommitPerFile(const BenchHome& home, bool on);

// Gives the channel the rule `text`, written into rules/<name> of the home. "" or the error.
std::string SetRule(const BenchHome& home, const std::string& name, const std::string& text);

// Adds `count` more channels like the demo one (same rule and repository), each on an
// empty scanned folder of its own (idle/NN/in/). "" or the error text.
std::string AddChannels(const BenchHome& home, int count);

// Points the channel at `server` (its schema must hold MEASUREMENT). "" or the error text.
std::string UseMariaDbRepository(const BenchHome& home, const benchinsert::MariaDbServer& server);

// SELECT COUNT(*) FROM `table` on a data-access database text; -1 on failure.
int64_t CountRows(const std::string& database, const std::string& user, const std::string& password,
                  const std::string& table);

// The data-access database text of a MariaDB schema ("host/port:schema").
std::string MariaDbDatabase(const benchinsert::MariaDbServer& server);

}  // namespace benche2e
