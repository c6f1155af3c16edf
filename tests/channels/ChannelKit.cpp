/*
 * Builds the real channels, databases and host that the channel tests run against. A process-wide
 * setup creates one Qt application object and binds the three family libraries; the two Firebird
 * template databases are made once and copied into each fixture's temporary folder. ChannelFixture
 * copies the settings database, creates in/, and points its repository at an embedded Firebird
 * file, the test Firebird server or a new MariaDB schema, depending on its kind. AddChannel writes
 * a rule file and adds a channel wired to that repository. WriteInput, QueryNumber and the line
 * lookups on RecordingHost then drive and observe the channel, and the destructor clears the
 * channels before any schema is dropped.
 */
#include "ChannelKit.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "PlainNotice.h"
#include "ScanControl.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"
#include "tvScHeader.h"

using namespace quillon;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a path that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One application object and the family libraries for the whole test program.
void ProcessWide() {
    // QCoreApplication keeps references to argc and argv for its whole life, so they are static
    // rather than locals.
    static int argc = 1;
    static char name[] = "channels_test";
    static char* argv[] = {name, nullptr};
    // A lambda-initialised static runs once per process, even when several fixtures are made; the
    // libraries are bound only after the application object exists.
    static QCoreApplication* app = [] {
        auto* created = new QCoreApplication(argc, argv);
        tvDa::Bind();
        tvGn::Bind();
        tvSc::Bind();
        return created;
    }();
    (void)app;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Making a Firebird file takes seconds; each is made once per process and copied.
const std::string& TemplateDatabase(const std::string& name) {
    static testsupport::TempDir templates;
    // Both templates are attempted even when the first fails, and the result is cached, so a
    // failure is not retried.
    static const bool made = [] {
        const bool settings = testsupport::CreateSettingsDatabase(templates.File("QUILLON.GDB"));
        const bool demo = testsupport::CreateFirebirdDatabase(
            templates.File("repo.fdb"), ReadFile(testsupport::SourceDir() + "/db/demo.sql"));
        return settings && demo;
    }();
    static const std::string settings = templates.File("QUILLON.GDB"), demo = templates.File("repo.fdb");
    // Checked on every call, so each test that copies a template reports a failed creation, not
    // only the first one.
    EXPECT_TRUE(made) << "template databases in " << templates.Path();
    // Any name other than QUILLON.GDB returns the demo repository.
    return name == "QUILLON.GDB" ? settings : demo;
}

bool CopyTemplate(const std::string& name, const std::string& target) {
    std::error_code error;
    // The error_code overload does not throw; with default options it fails when the target
    // already exists, so each target must be new.
    std::filesystem::copy_file(TemplateDatabase(name), target, error);
    return !error;
}

// The demo table in MariaDB's types.
constexpr const char* kMariaDbMeasurement =
    "CREATE TABLE MEASUREMENT (MEASURED_AT DATETIME, CHANNEL VARCHAR(32), FREQUENCY_HZ DOUBLE, "
    "LEVEL_DBM DOUBLE, SUPPLY_V DOUBLE) ENGINE=InnoDB";

// Runs one statement on a connection of its own.
bool RunStatement(const std::string& database, const std::string& user, const std::string& password,
                  const std::string& sql) {
    const int32_t handle = tvDa::ConnectDB(database.c_str(), user.c_str(), password.c_str(), nullptr, 1);
    // A negative handle means the connection failed.
    if (handle < 0) return false;
    const bool ok = tvDa::UpdateRecords(handle, sql.c_str()) >= 0;
    // Disconnects whether or not the statement succeeded.
    tvDa::DisconnectDB(handle);
    return ok;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, RepositoryKind kind) {
    switch (kind) {
    case RepositoryKind::Firebird: return out << "Firebird";
    case RepositoryKind::FirebirdServer: return out << "FirebirdServer";
    // Breaks to the shared return, so any value outside the first two cases also prints MariaDb.
    case RepositoryKind::MariaDb: break;
    }
    return out << "MariaDb";
}

std::string MariaDbUnavailable() {
    // An empty string means the server is available.
    return testsupport::TestMySql() ? std::string()
                                    : "QUILLON_TEST_MYSQL is not set (./test.sh starts a MariaDB server)";
}

std::string RepositoryUnavailable(RepositoryKind kind) {
    switch (kind) {
    // The embedded engine needs no server, so it is always available.
    case RepositoryKind::Firebird: return {};
    case RepositoryKind::FirebirdServer:
        return testsupport::TestFirebirdServer()
                   ? std::string()
                   : "QUILLON_TEST_FIREBIRD is not set (./test.sh starts a Firebird server)";
    case RepositoryKind::MariaDb: break;
    }
    return MariaDbUnavailable();
}

void RecordingHost::StopAll(StopCause cause) {
    // The cause is recorded before the stop; without a channel list, only the record is kept.
    stops.push_back(cause);
    if (channels != nullptr) StopAllChannels(*channels, *this);
}

void RecordingHost::ShowFailure(const Status& status) { tvGn::ShowMsg(status.text, tvMsgError, tvBtnOK, 0); }

void RecordingHost::ShowNotice(const std::string& text) { tv::ShowPlainNotice(text); }

ChannelFixture::ChannelFixture(RepositoryKind repositoryKind) : kind(repositoryKind) {
    // Comes first, because channels and tvDa calls below need the application and the bound
    // libraries.
    ProcessWide();
    host.settingsPath = dir.File("QUILLON.GDB");
    host.channels = &channels;
    EXPECT_TRUE(CopyTemplate("QUILLON.GDB", host.settingsPath));
    mkdir(dir.File("in").c_str(), 0777);
    if (kind == RepositoryKind::Firebird) {
        repository = dir.File("repo.fdb");
        EXPECT_TRUE(CopyTemplate("repo.fdb", repository));
        serverName = "embedded";
        // For the embedded engine, the repository text and the database name are the same file
        // path.
        databaseName = repository;
        userName = "SYSDBA";
        password = "x";
    } else if (kind == RepositoryKind::FirebirdServer) {
        const auto server = testsupport::TestFirebirdServer();
        if (!server) {
            ADD_FAILURE() << RepositoryUnavailable(kind);
            // ADD_FAILURE does not abort, so the fixture stays usable, with empty connection
            // fields.
            return;
        }
        // The same file as the in-process fixture, served by the test server.
        databaseName = dir.File("repo.fdb");
        EXPECT_TRUE(CopyTemplate("repo.fdb", databaseName));
        serverName = server->server;
        userName = server->user;
        password = server->password;
        // The channels get the bare file and server names, while QueryNumber connects through the
        // server's own text for the file.
        repository = server->Database(databaseName);
    } else {
        CreateMariaDbSchema();
    }
}

void ChannelFixture::CreateMariaDbSchema() {
    const auto server = testsupport::TestMySql();
    if (!server) {
        ADD_FAILURE() << MariaDbUnavailable();
        return;
    }
    // A schema per fixture: the demo rule always writes MEASUREMENT, and another test
    // program may use the server at the same time.
    static int made = 0;
    serverName = server->host + "/" + std::to_string(server->port);
    // Unique per process and per fixture: the second fixture in process 4242 gets
    // quillon_ch_4242_2.
    databaseName = "quillon_ch_" + std::to_string(getpid()) + "_" + std::to_string(++made);
    userName = server->user;
    password = server->password;
    // For example, host db and port 3306 give the text "db/3306:quillon_ch_4242_2".
    repository = serverName + ":" + databaseName;
    // The schema is created through the server's default database, and only then can the table be
    // made inside it.
    EXPECT_TRUE(RunStatement(server->database, userName, password, "CREATE DATABASE " + databaseName))
        << "on the test MariaDB server " << server->database;
    EXPECT_TRUE(RunStatement(repository, userName, password, kMariaDbMeasurement));
}

ChannelFixture::~ChannelFixture() {
    // Channels go first, so no channel still uses the schema when it is dropped.
    channels.Clear();
    // An empty name means the server was missing at construction, so there is nothing to drop.
    if (kind != RepositoryKind::MariaDb || databaseName.empty()) return;
    if (const auto server = testsupport::TestMySql()) {
        EXPECT_TRUE(RunStatement(server->database, userName, password, "DROP DATABASE IF EXISTS " + databaseName));
    }
}

TChannelObj* ChannelFixture::AddChannel(const std::string& ruleName, const std::string& ruleText) {
    std::ofstream(dir.File(ruleName), std::ios::binary) << ruleText;
    ChannelSettings settings;
    // Named and numbered from the current count: the first channel is C0 with ID 0, the next C1
    // with ID 1.
    settings.Description = "C" + std::to_string(channels.Count());
    settings.ScannedLocation = dir.File("in/");
    settings.ProcessedLocation = dir.File("done/");
    settings.FileExt = ".txt";
    settings.ScanInterval = 0;
    settings.RuleFile = dir.File(ruleName);
    settings.DBServerName = serverName;
    settings.DBName = databaseName;
    settings.DBUserName = userName;
    settings.DBPassword = password;
    settings.ChannelID = channels.Count();
    // The list takes ownership; the returned pointer stays valid while the channel is in the list.
    return channels.Add(std::make_unique<TChannelObj>(settings, &host));
}

void ChangeSettings(TChannelObj& channel, const std::function<void(ChannelSettings&)>& change) {
    // The whole settings record is copied, edited and written back, so fields the callback leaves
    // alone keep their values.
    ChannelSettings settings = channel.Settings();
    change(settings);
    channel.SetSettings(settings);
}

void ChannelFixture::WriteInput(const std::string& name, const std::string& content) const {
    // Written beside and renamed in, as a finished file arrives: a pass never sees half a
    // file, and its modification time is old enough for the file to be taken at once.
    const std::string temp = dir.File(name + ".part");
    std::ofstream(temp, std::ios::binary) << content;
    // Access and modification times are both set to one minute ago.
    timespec times[2] = {};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    // Any error from utimensat or rename is ignored.
    utimensat(AT_FDCWD, temp.c_str(), times, 0);
    // Rename within the same temporary folder is atomic, so the file appears in in/ complete.
    std::rename(temp.c_str(), dir.File("in/" + name).c_str());
}

bool ChannelFixture::InScanned(const std::string& name) const { return Exists(dir.File("in/" + name)); }
bool ChannelFixture::InProcessed(const std::string& name) const { return Exists(dir.File("done/" + name)); }

int64_t ChannelFixture::QueryNumber(const std::string& sql) const {
    const int32_t handle = tvDa::ConnectDB(repository.c_str(), userName.c_str(), password.c_str(), nullptr, 1);
    TvDataSet* data = nullptr;
    // Stays -1 when the connection, the query or the data set fails.
    int64_t number = -1;
    if (tvDa::QueryRecords(handle, sql.c_str(), &data) >= 0 && data != nullptr) {
        data->First();
        // Reads column N of the first row, so the SQL must alias its result as N.
        data->FieldAsInteger("N", &number);
    }
    tvDa::FreeDataSet(data);
    if (handle >= 0) tvDa::DisconnectDB(handle);
    return number;
}

int64_t ChannelFixture::Rows() const { return QueryNumber("SELECT COUNT(*) AS N FROM MEASUREMENT"); }

std::string ChannelFixture::MissingDatabase() const {
    // For MariaDB this is an unused schema name; otherwise it is a file inside a folder that was
    // never created.
    return kind == RepositoryKind::MariaDb ? databaseName + "_missing" : dir.File("missing/none.fdb");
}

int ChannelFixture::LineIndex(const std::string& text) const {
    // A linear scan that returns the first line containing the text.
    for (size_t i = 0; i < host.lines.size(); ++i)
        if (host.lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

bool ChannelFixture::HasLine(const std::string& text) const { return LineIndex(text) >= 0; }

std::string DemoRule() { return ReadFile(testsupport::SourceDir() + "/rules/demo.arp"); }

std::string DemoLine(int i) {
    // Minutes run from 10 to 59 and channels from CH00 to CH08: i = 3 gives minute 13 and CH03,
    // and i = 55 gives minute 15 and CH01.
    return "2026-12-11 10:" + std::to_string(10 + i % 50) + ":00;CH0" + std::to_string(i % 9) + ";2.4GHz;-50dbm;12 V";
}

int CountLines(const RecordingHost& host, const std::string& text) {
    int n = 0;
    // Counts lines, not occurrences: a line holding the text twice adds one.
    for (const std::string& line : host.lines) n += line.find(text) != std::string::npos;
    return n;
}

std::string SlowDemoRule(int waitMs) {
    std::string rule = DemoRule();
    // The Wait goes after the first "begin" line; if the rule has none, find returns npos and
    // replace throws std::out_of_range.
    rule.replace(rule.find("begin\n"), 6, "begin\n  Wait(" + std::to_string(waitMs) + ");\n");
    return rule;
}

SmallMount::SmallMount(const std::string& folder, const std::string& options) : folder_(folder) {
    // Errors are ignored, so an existing folder is fine.
    mkdir(folder.c_str(), 0777);
    // Mount errors are discarded, and a failure shows only as Mounted() returning false, for
    // example when not running as root.
    mounted_ = testsupport::Run("mount -t tmpfs -o " + options + " quillon-test '" + folder + "' 2>/dev/null") == 0;
}

SmallMount::~SmallMount() {
    // Unmounts only what this object mounted.
    if (mounted_) testsupport::Run("umount '" + folder_ + "'");
}

bool SmallMount::Remount(const std::string& options) const {
    return testsupport::Run("mount -o remount," + options + " '" + folder_ + "'") == 0;
}
