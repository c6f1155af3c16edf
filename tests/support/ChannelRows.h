// Channels written straight into a settings database (its CHANNEL_SETTING table), the
// way a saved channel grid leaves them, for tests that run the real program on them.
// Goes through the data-access library of the build, bound into the test process.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// One CHANNEL_SETTING row. The defaults make an enabled channel that scans at once into a
// Firebird file of the in-process engine.
struct ChannelRow {
    std::string description;
    std::string scannedLocation;    // with its trailing '/'
    std::string processedLocation;  // with its trailing '/'
    std::string ruleFile;
    std::string dbName;  // the repository file
    std::string fileExt = ".txt";
    std::string fileNameStartsWith;
    std::string fileNameEndsWith;
    bool disabled = false;
    int scanInterval = 0;
    bool logged = false;
    std::string dbType = "Firebird";
    std::string dbServerName = "embedded";
    std::string dbUserName = "SYSDBA";
    std::string dbPassword;  // as stored (ciphered); empty deciphers to empty
};

// True when the build's data-access library could be bound into this process.
bool DataAccessAvailable();

// Replaces every row of CHANNEL_SETTING in the Firebird file `settingsDb` by `rows`
// (ID 1, 2, ... in order), in one transaction. False when anything failed; the message
// goes to `error`.
bool WriteChannels(const std::string& settingsDb, const std::vector<ChannelRow>& rows,
                   std::string* error = nullptr);

// The first column of every row of `sql` as texts (NULL as ""), from the Firebird file
// `database`. False when the query failed.
bool QueryColumn(const std::string& database, const std::string& sql, std::vector<std::string>& values,
                 std::string* error = nullptr);

}  // namespace testsupport
