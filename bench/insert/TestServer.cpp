/*
 * Reads the test MariaDB server from environment variables. The first colon splits
 * "host/port:schema". For example, "db/3307:bench" gives host db, port 3307 and schema bench.
 * Without a slash, the whole part before the colon is the host and the port keeps its default.
 */
#include "TestServer.h"

#include <cstdlib>
#include <string>

namespace benchinsert {

std::optional<MariaDbServer> TestServer() {
    const char* db = std::getenv("QUILLON_TEST_MYSQL");
    if (db == nullptr || *db == '\0') return std::nullopt;
    const std::string s = db;
    const auto colon = s.find(':');
    if (colon == std::string::npos) return std::nullopt;
    MariaDbServer m;
    const std::string server = s.substr(0, colon);
    m.schema = s.substr(colon + 1);
    const auto slash = server.find('/');
    m.host = server.substr(0, slash);
    // atoi turns text that is not a number into port 0.
    if (slash != std::string::npos) m.port = std::atoi(server.c_str() + slash + 1);
    const char* user = std::getenv("QUILLON_TEST_MYSQL_USER");
    const char* password = std::getenv("QUILLON_TEST_MYSQL_PASSWORD");
    m.user = user ? user : "quillon";
    m.password = password ? password : "quillon";
    return m;
}

}  // namespace benchinsert
