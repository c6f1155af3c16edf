// Small helpers of the service-form process tests: a program folder with channels, output
// lines, files and folders, and demo measurement lines.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ChannelRows.h"
#include "ProgramFolder.h"
#include "TestSupport.h"
#include "tvDaHeader.h"

namespace testsupport {

inline std::string Joined(const QStringList& lines) { return lines.join('\n').toStdString(); }

inline int CountContaining(const QStringList& lines, const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(wanted); }));
}

// A demo measurement line whose CHANNEL value is `tag` + "-" + i (i below 60).
inline std::string Line(const std::string& tag, int i) {
    return "2026-12-11 10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ";" + tag + "-" +
           std::to_string(i) + ";2.4GHz;-50dBm;12 V";
}

// The demo rule running `statement` first for each line.
inline std::string DemoRuleWith(const std::string& statement) {
    std::string rule = ReadFile(SourceDir() + "/rules/demo.arp");
    const auto body = rule.find("\nbegin\n");
    if (body != std::string::npos) rule.insert(body + 7, "  " + statement + "\n");
    return rule;
}

// The demo rule waiting `waitMs` before each line.
inline std::string SlowDemoRule(int waitMs) { return DemoRuleWith("Wait(" + std::to_string(waitMs) + ");"); }

// `sql` run on `database` (a ConnectDB text) of the test MariaDB server; false when it failed.
inline bool MySqlStatement(const MySqlTarget& server, const std::string& database, const std::string& sql) {
    const int32_t h = tvDa::ConnectDB(database.c_str(), server.user.c_str(), server.password.c_str(), nullptr, 1);
    const bool ok = h >= 0 && tvDa::UpdateRecords(h, sql.c_str()) >= 0;
    if (h >= 0) tvDa::DisconnectDB(h);
    return ok;
}

// A new utf8mb4 schema `schema` on the test MariaDB server (as current servers make them)
// with the demo table MEASUREMENT: its ConnectDB text, "" when it could not be made.
inline std::string MeasurementSchema(const MySqlTarget& server, const std::string& schema) {
    const std::string at = server.host + "/" + std::to_string(server.port) + ":" + schema;
    const bool made =
        MySqlStatement(server, server.database, "CREATE DATABASE " + schema + " CHARACTER SET utf8mb4") &&
        MySqlStatement(server, at, "CREATE TABLE MEASUREMENT (MEASURED_AT DATETIME, CHANNEL VARCHAR(32), "
                                   "FREQUENCY_HZ DOUBLE, LEVEL_DBM DOUBLE, SUPPLY_V DOUBLE)");
    return made ? at : std::string();
}

inline std::set<std::string> FileNames(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// The files a loader killed while it held them lies claimed in its claim folder below the
// scanned folder `in` (the heartbeat file aside).
inline std::set<std::string> ClaimedNames(const std::string& in) {
    std::set<std::string> claimed;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(in + ".quillon-claims", ec))
        if (entry.is_regular_file() && entry.path().filename() != ".heartbeat")
            claimed.insert(entry.path().filename().string());
    return claimed;
}

// The values of the column `column` of "SELECT column FROM from", counted by value: from the
// in-process Firebird file `firebirdFile` when one is given (read while no program has it
// open), else from the server repository `at` as ConnectDB takes it.
inline std::map<std::string, int> CountedColumn(const std::string& column, const std::string& from,
                                                const std::string& firebirdFile, const std::string& at,
                                                const std::string& user, const std::string& password) {
    const std::string sql = "SELECT " + column + " FROM " + from;
    std::vector<std::string> values;
    if (!firebirdFile.empty()) {
        std::string error;
        EXPECT_TRUE(QueryColumn(firebirdFile, sql, values, &error)) << error;
    } else {
        const int32_t h = tvDa::ConnectDB(at.c_str(), user.c_str(), password.c_str(), nullptr, 1);
        TvDataSet* data = nullptr;
        EXPECT_GE(tvDa::QueryRecords(h, sql.c_str(), &data), 0) << tvDa::LastErrorText(h);
        for (data != nullptr ? data->First() : void(); data != nullptr && !data->Eof(); data->Next()) {
            const char* text = nullptr;
            data->FieldAsText(column.c_str(), &text);
            values.push_back(text != nullptr ? text : "");
        }
        tvDa::FreeDataSet(data);
        tvDa::DisconnectDB(h);
    }
    std::map<std::string, int> counted;
    for (const std::string& v : values) ++counted[v];
    return counted;
}

// One channel of a ChannelPlant: its folders (with their trailing '/') and repository.
struct PlantChannel {
    std::string description, in, done, repository;
};

// A program folder whose channels each have their own folders and Firebird repository
// (table MEASUREMENT) beside it. The channel rows are gathered, then written at once.
class ChannelPlant {
public:
    std::string Beside(const std::string& name) const { return folder.Root() + "/" + name; }

    // A channel running `ruleFile`: its scanned folder and repository are made, the
    // processed folder is left for the channel's start to create.
    PlantChannel Add(const std::string& description, const std::string& ruleFile) {
        PlantChannel c{description, Beside(description + "-in/"), Beside(description + "-done/"),
                       Beside(description + ".fdb")};
        std::filesystem::create_directories(c.in);
        EXPECT_TRUE(CreateFirebirdDatabase(c.repository, ReadFile(SourceDir() + "/db/demo.sql")));
        ChannelRow row;
        row.description = description;
        row.scannedLocation = c.in;
        row.processedLocation = c.done;
        row.ruleFile = ruleFile;
        row.dbName = c.repository;
        rows_.push_back(row);
        return c;
    }
    ChannelRow& LastRow() { return rows_.back(); }

    void SaveChannels() {
        std::string error;
        ASSERT_TRUE(WriteChannels(folder.File("QUILLON.GDB"), rows_, &error)) << error;
    }

    // Written beside and renamed in, so that a pass never sees half a file.
    void Drop(const PlantChannel& c, const std::string& name, const std::vector<std::string>& lines) const {
        const std::string temp = Beside(name + ".part");
        {
            std::ofstream out(temp, std::ios::binary);
            for (const std::string& line : lines) out << line << "\n";
        }
        std::filesystem::rename(temp, c.in + name);
    }

    // The CHANNEL values saved in a repository (only while no process has it open).
    std::multiset<std::string> Saved(const PlantChannel& c) const {
        std::vector<std::string> values;
        std::string error;
        EXPECT_TRUE(QueryColumn(c.repository, "SELECT CHANNEL FROM MEASUREMENT", values, &error)) << error;
        return {values.begin(), values.end()};
    }

    ProgramFolder folder;

private:
    std::vector<ChannelRow> rows_;
};

}  // namespace testsupport
