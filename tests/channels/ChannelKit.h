// A real channel against real databases: a settings database in a temporary folder, a
// repository with the table MEASUREMENT (a Firebird file beside it, through the in-process
// engine or the test Firebird server, or a MariaDB schema of the fixture's own on the test
// MariaDB server), the family libraries of the build, and a host
// that records the monitor lines and runs the stop-all action over its channels.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ChannelHost.h"
#include "ChannelObjList.h"
#include "TestSupport.h"
#include "WaitFor.h"

class RecordingHost : public quillon::IChannelHost {
public:
    void LogMessage(const std::string& text) override { lines.push_back(text); }
    void StopAll(quillon::StopCause cause) override;
    // As the front ends do: the text in an error box (standard error in a test).
    void ShowFailure(const quillon::Status& status) override;
    void ShowNotice(const std::string& text) override;
    std::string SettingsDatabasePath() const override { return settingsPath; }

    std::string settingsPath;
    quillon::TChannelObjList* channels = nullptr;
    std::vector<std::string> lines;
    std::vector<quillon::StopCause> stops;
};

enum class RepositoryKind { Firebird, FirebirdServer, MariaDb };
std::ostream& operator<<(std::ostream& out, RepositoryKind kind);
// The parameters of a test that runs on each repository (named by operator<<, with
// testing::PrintToStringParamName()).
inline auto AllRepositories() {
    return testing::Values(RepositoryKind::Firebird, RepositoryKind::FirebirdServer, RepositoryKind::MariaDb);
}

// Why a MariaDB fixture cannot run here, empty when it can (QUILLON_TEST_MYSQL is set).
std::string MariaDbUnavailable();
// Why a fixture of `kind` cannot run here (its test server is not named), empty when it can.
std::string RepositoryUnavailable(RepositoryKind kind);

class ChannelFixture {
public:
    // A server fixture needs its test server (check RepositoryUnavailable() first).
    explicit ChannelFixture(RepositoryKind kind = RepositoryKind::Firebird);
    // Destroys the channels first, then drops a MariaDB schema.
    ~ChannelFixture();
    ChannelFixture(const ChannelFixture&) = delete;
    ChannelFixture& operator=(const ChannelFixture&) = delete;

    // A channel of `host` scanning in/ into done/ with the rule `ruleName` (written from
    // `ruleText`) and the fixture's repository.
    quillon::TChannelObj* AddChannel(const std::string& ruleName, const std::string& ruleText);
    // A finished file arriving in in/ (renamed in, with an old modification time).
    void WriteInput(const std::string& name, const std::string& content) const;
    bool InScanned(const std::string& name) const;
    bool InProcessed(const std::string& name) const;
    int64_t Rows() const;  // rows of MEASUREMENT, -1 when they cannot be counted
    // An integer that one query of the repository yields (a column named N), -1 on failure.
    int64_t QueryNumber(const std::string& sql) const;
    // A database name of the fixture's kind that does not exist.
    std::string MissingDatabase() const;
    // The tests' one wait (WaitFor.h), reachable as f.WaitFor for the channel tests.
    static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000) {
        return testsupport::WaitFor(done, timeoutMs);
    }
    bool HasLine(const std::string& text) const;
    // Index of the first line containing `text`, -1 when none.
    int LineIndex(const std::string& text) const;

    const RepositoryKind kind;
    testsupport::TempDir dir;
    RecordingHost host;
    quillon::TChannelObjList channels;
    // Where the channels' repository is: their DBServerName, DBName, DBUserName and
    // DBPassword, and the text ConnectDB takes for it.
    std::string serverName, databaseName, userName, password;
    std::string repository;

private:
    void CreateMariaDbSchema();
};

// Changes a channel's settings while its worker does not run.
void ChangeSettings(quillon::TChannelObj& channel, const std::function<void(quillon::ChannelSettings&)>& change);

// The demo rule of the rules folder.
std::string DemoRule();

// How many monitor lines of `host` hold `text`.
int CountLines(const RecordingHost& host, const std::string& text);

// The demo rule with a pause before each line, so that a stop can land inside a file.
std::string SlowDemoRule(int waitMs = 40);

// A small tmpfs mounted for a test (root only), unmounted at the end.
class SmallMount {
public:
    SmallMount(const std::string& folder, const std::string& options);
    ~SmallMount();
    SmallMount(const SmallMount&) = delete;
    SmallMount& operator=(const SmallMount&) = delete;
    bool Mounted() const { return mounted_; }
    bool Remount(const std::string& options) const;

private:
    std::string folder_;
    bool mounted_ = false;
};
// A demo line.
std::string DemoLine(int i);
