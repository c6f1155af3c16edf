/*
 * Times two reference loads of the demo files into a MEASUREMENT-shaped table. ExecutemanySeconds
 * runs a Python script with the server's connection words, the table and the files, and takes the
 * seconds it prints. LoadDataSeconds first turns each file into a tab-separated rows file in the
 * work folder, outside the timing. It then runs LOAD DATA LOCAL INFILE over one TCP connection,
 * committing once per file, and removes the rows files afterwards. Reading and WriteRows convert
 * fields as the demo rule does.
 */
#include "ReferenceLoads.h"

#include <mysql.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "BenchFolders.h"

namespace benche2e {
namespace {

// Strips spaces, tabs and carriage returns at both ends; an all-blank string gives an empty one.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// A reading as the demo rule's ParseToFloat takes the demo's ones: units Hz, dB and a
// final V dropped, then a decimal prefix.
double Reading(std::string t) {
    // Every "Hz" and "dB" is erased wherever it stands, not only at the end: " 1.5kHz " becomes "
    // 1.5k ", then "1.5k", then 1500.
    for (const char* unit : {"Hz", "dB"})
        for (std::size_t at; (at = t.find(unit)) != std::string::npos;) t.erase(at, 2);
    t = Trim(t);
    // The V is dropped after trimming and the rest trimmed again, so that a prefix ends the text:
    // "3.3mV" gives "3.3m", then 0.0033.
    if (!t.empty() && t.back() == 'V') t = Trim(t.substr(0, t.size() - 1));
    double scale = 1;
    static const std::pair<char, double> kPrefixes[] = {{'G', 1e9}, {'M', 1e6},  {'k', 1e3}, {'c', 1e-2},
                                                        {'m', 1e-3}, {'u', 1e-6}, {'n', 1e-9}};
    // Only the last character is tested, and the break applies at most one prefix.
    for (const auto& [prefix, factor] : kPrefixes) {
        if (!t.empty() && t.back() == prefix) {
            scale = factor;
            t.pop_back();
            break;
        }
    }
    // The end pointer is not checked, so text without a leading number reads as 0.
    return std::strtod(t.c_str(), nullptr) * scale;
}

// The demo file as tab-separated rows of MEASUREMENT's columns.
bool WriteRows(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::FILE* out = std::fopen(to.c_str(), "wb");
    // A stream that opened is closed here, so a failed input does not leak it.
    if (!in || out == nullptr) {
        if (out != nullptr) std::fclose(out);
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        if (Trim(line).empty()) continue;
        std::vector<std::string> parts;
        std::stringstream fields(line);
        for (std::string part; std::getline(fields, part, ';');) parts.push_back(part);
        // Lines with other than five ';' fields are skipped without an error.
        if (parts.size() != 5) continue;
        // Time and channel are written as trimmed text; %.17g prints enough digits for each double
        // to read back unchanged.
        std::fprintf(out, "%s\t%s\t%.17g\t%.17g\t%.17g\n", Trim(parts[0]).c_str(), Trim(parts[1]).c_str(),
                     Reading(parts[2]), Reading(parts[3]), Reading(parts[4]));
    }
    // Buffered write errors may only appear at close, so its result decides success.
    return std::fclose(out) == 0;
}

}  // namespace

std::string MeasurementTableSql(const std::string& table) {
    return "CREATE TABLE " + table +
           " (MEASURED_AT DATETIME, CHANNEL VARCHAR(32), FREQUENCY_HZ DOUBLE, LEVEL_DBM DOUBLE, SUPPLY_V DOUBLE) "
           "ENGINE=InnoDB DEFAULT CHARSET=latin1";
}

double ExecutemanySeconds(const benchinsert::MariaDbServer& server, const std::string& table,
                          const std::vector<std::string>& files, std::string* error) {
    std::string command = "/usr/bin/python3 " + ShellWord(std::string(QUILLON_SOURCE_DIR) + "/bench/e2e/executemany.py");
    // Each argument goes through ShellWord before joining the command line that popen hands to the
    // shell.
    for (const std::string& word : {server.host, std::to_string(server.port), server.user, server.password,
                                     server.schema, table})
        command += " " + ShellWord(word);
    for (const std::string& file : files) command += " " + ShellWord(file);
    std::FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) {
        *error = "cannot run " + command;
        return -1;
    }
    char buffer[64] = {};
    // Only the first output line, up to 63 characters, is read as the seconds.
    const bool read = std::fgets(buffer, sizeof buffer, out) != nullptr;
    const int status = pclose(out);
    const double seconds = read ? std::strtod(buffer, nullptr) : -1;
    // A non-zero exit, missing output or a non-positive figure all count as failure.
    if (status != 0 || seconds <= 0) {
        *error = "the pymysql script failed (is python3-pymysql installed? scripts/install-deps.sh --bench)";
        return -1;
    }
    return seconds;
}

double LoadDataSeconds(const benchinsert::MariaDbServer& server, const std::string& table,
                       const std::vector<std::string>& files, const std::string& workFolder, std::string* error) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < files.size(); ++i) {
        rows.push_back(workFolder + "rows_" + std::to_string(i) + ".tsv");
        if (!WriteRows(files[i], rows.back())) {
            *error = "cannot convert " + files[i];
            return -1;
        }
    }
    MYSQL* m = mysql_init(nullptr);
    // Forces TCP even for a local host and lets the client send local files.
    const unsigned int tcp = MYSQL_PROTOCOL_TCP, local = 1;
    mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &local);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "latin1");
    double seconds = -1;
    if (mysql_real_connect(m, server.host.c_str(), server.user.c_str(), server.password.c_str(),
                           server.schema.c_str(), static_cast<unsigned>(server.port), nullptr, 0) != nullptr &&
        mysql_autocommit(m, 0) == 0) {
        const auto start = std::chrono::steady_clock::now();
        bool ok = true;
        // Stops at the first failing file; seconds then stays -1 and mysql_error supplies the
        // reason.
        for (std::size_t i = 0; ok && i < rows.size(); ++i) {
            const std::string sql = "LOAD DATA LOCAL INFILE '" + rows[i] + "' INTO TABLE " + table +
                                    " (MEASURED_AT, CHANNEL, FREQUENCY_HZ, LEVEL_DBM, SUPPLY_V)";
            ok = mysql_real_query(m, sql.data(), sql.size()) == 0 && mysql_commit(m) == 0;
        }
        if (ok) seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (seconds < 0) *error = std::string("LOAD DATA LOCAL INFILE: ") + mysql_error(m);
    mysql_close(m);
    for (const std::string& file : rows) std::remove(file.c_str());
    return seconds;
}

}  // namespace benche2e
