// Operating the running service: --status, the journal's priorities, reload on SIGHUP,
// the service manager's notifications and the metrics endpoint, each against a real
// `quillon --headless` process of a program folder copy.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QRegularExpression>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "ChannelRows.h"
#include "ProgramFolder.h"
#include "ProgramProcess.h"
#include "WaitFor.h"

namespace fs = std::filesystem;
using testsupport::ChannelRow;
using testsupport::Finished;
using testsupport::ProgramProcess;
using testsupport::RunToEnd;
using testsupport::WaitFor;

namespace {

// The message the service prints once its channels have started; tests wait for it, in the output
// or in a journal file, before they drop files or send signals.
const QString kStarted = "All enabled channels successfully started!";

// Flattens captured output or error lines into one string, used only to make failure messages
// readable.
std::string Joined(const QStringList& lines) { return lines.join('\n').toStdString(); }

// The demo rule; with `waitMs` it first waits that long on every line.
std::string DemoRule(int waitMs = 0) {
    // Reads the demo rule from the source tree each time, so every channel gets its own fresh copy
    // to edit.
    std::string rule = testsupport::ReadFile(testsupport::SourceDir() + "/rules/demo.arp");
    // The body starts right after "\nbegin\n", which is 7 characters long. So body + 7 is the
    // first position inside the body. If that marker is missing, or waitMs is 0, the rule is
    // returned unchanged.
    const auto body = rule.find("\nbegin\n");
    // For example, DemoRule(100) inserts "  Wait(100);\n" as the first statement, so each line
    // takes at least 100 ms. That keeps a channel busy long enough for a test to catch it
    // mid-file.
    if (waitMs > 0 && body != std::string::npos) rule.insert(body + 7, "  Wait(" + std::to_string(waitMs) + ");\n");
    return rule;
}

// `count` demo measurement lines whose CHANNEL values start with `tag`.
std::string Lines(const std::string& tag, int count) {
    // Each line has the five semicolon-separated fields of a demo measurement. The later "Expected
    // 5 fields" error comes from a line that lacks them.
    std::string text;
    for (int i = 0; i < count; ++i) {
        char line[96];
        // The minute is i / 60 % 60 and the second is i % 60. So i = 5 with tag "L" gives
        // "2026-12-11 10:00:05;L-5;...", the line the reload test waits for. i = 61 gives
        // 10:01:01. With fewer than 60 lines every stamp begins "10:00". snprintf cuts off a line
        // that does not fit the 96 bytes.
        std::snprintf(line, sizeof line, "2026-12-11 10:%02d:%02d;%s-%d;2.4GHz;-50dBm;12 V\n", i / 60 % 60, i % 60,
                      tag.c_str(), i);
        text += line;
    }
    return text;
}

// Paths of one test channel. in and done end in "/" so that a file name can be appended directly.
struct Channel {
    std::string description;
    std::string in, done, repository;
};

// Each test gets a fresh program folder copy. It fills rows with AddChannel and writes them with
// SaveChannels before starting the service.
class Service : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test here needs the data-access library, so the whole suite is skipped without it.
        if (!testsupport::DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
    }
    // Builds paths directly under the program folder copy, where all channel folders, rules and
    // repositories of a test live.
    std::string Beside(const std::string& name) const { return folder.Root() + "/" + name; }

    // A channel with its own folders and Firebird repository (table MEASUREMENT).
    Channel AddChannel(const std::string& description, const std::string& rule, bool disabled = false) {
        // Every per-channel file name is derived from the description. So two channels of one test
        // need different descriptions.
        Channel c{description, Beside(description + "-in/"), Beside(description + "-done/"), Beside(description + ".fdb")};
        // Only the input folder is created here. The done folder is left to the program, unless a
        // test creates it itself.
        fs::create_directories(c.in);
        // EXPECT rather than ASSERT: ASSERT_* may only be used in functions returning void, and
        // this one returns a Channel.
        EXPECT_TRUE(testsupport::CreateFirebirdDatabase(
            c.repository, testsupport::ReadFile(testsupport::SourceDir() + "/db/demo.sql")));
        testsupport::WriteFile(Beside(description + ".arp"), rule);
        ChannelRow row;
        row.description = description;
        row.scannedLocation = c.in;
        row.processedLocation = c.done;
        row.ruleFile = Beside(description + ".arp");
        row.dbName = c.repository;
        row.disabled = disabled;
        // Rows are only collected here. Nothing reaches the settings database until SaveChannels,
        // so a test can still edit rows.back() or drop a row first.
        rows.push_back(row);
        return c;
    }
    void SaveChannels() {
        std::string error;
        // Writes every collected row into QUILLON.GDB, the settings database the program reads at
        // start and on reload.
        ASSERT_TRUE(testsupport::WriteChannels(folder.File("QUILLON.GDB"), rows, &error)) << error;
    }
    // Written beside and renamed in, so that a pass never sees half a file.
    void Drop(const Channel& c, const std::string& name, const std::string& text) {
        // The file is written under a ".part" name outside the input folder and then renamed in.
        // Within one file system a rename is atomic, so a scan sees either no file or the whole
        // file.
        testsupport::WriteFile(Beside(name + ".part"), text);
        fs::rename(Beside(name + ".part"), c.in + name);
    }

    ProgramFolder folder;
    std::vector<ChannelRow> rows;
};

// --- --status ---------------------------------------------------------------------

TEST_F(Service, StatusShowsEachChannelAsTextAndAsJson) {
    // Slow waits 100 ms per line, so its 100-line file keeps it loading for about 10 seconds. Off
    // is disabled and never scans.
    const Channel slow = AddChannel("Slow", DemoRule(100));
    AddChannel("Off", DemoRule(), true);
    SaveChannels();
    // Both files are in place before the service starts. While Slow loads one of them, the other
    // counts as waiting.
    Drop(slow, "a.txt", Lines("A", 100));
    Drop(slow, "b.txt", Lines("B", 3));

    ProgramProcess quillon(folder, {"--headless"});
    // "Processing line" proves that Slow is in the middle of a file when --status asks.
    ASSERT_TRUE(quillon.WaitForOutput("Processing line")) << Joined(quillon.Output()) << Joined(quillon.Errors());
    // RunToEnd starts a second program instance with --status, which asks the running service and
    // prints one line per channel.
    const Finished text = RunToEnd(folder, {"--status"});
    EXPECT_EQ(text.status, 0) << Joined(text.errors);
    // One line for each of the two channels.
    ASSERT_EQ(text.output.size(), 2) << Joined(text.output);
    // Channels in the order they were loaded (description order).
    EXPECT_EQ(text.output[0],
              "\"Off\": disabled; 0 files, 0 rows since start; 0 failed files; 0 files waiting; last error: none");
    // Only the folder prefix is checked, since which of the two files is loading is not fixed, and
    // the row count changes while it loads.
    const QString loading = QString::fromStdString("\"Slow\": loading \"" + slow.in);
    EXPECT_TRUE(text.output[1].startsWith(loading)) << text.output[1].toStdString();
    EXPECT_TRUE(text.output[1].contains("; 0 failed files; 1 file waiting; last error: none")) << text.output[1].toStdString();

    const Finished json = RunToEnd(folder, {"--status", "--json"});
    EXPECT_EQ(json.status, 0) << Joined(json.errors);
    const QJsonDocument doc = QJsonDocument::fromJson(json.output.join('\n').toUtf8());
    ASSERT_TRUE(doc.isObject()) << Joined(json.output);
    const QJsonArray channels = doc["channels"].toArray();
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels[0]["description"].toString(), "Off");
    EXPECT_EQ(channels[0]["state"].toString(), "disabled");
    EXPECT_EQ(channels[1]["state"].toString(), "loading");
    EXPECT_TRUE(channels[1]["file"].toString().startsWith(QString::fromStdString(slow.in)));
    EXPECT_EQ(channels[1]["waiting_files"].toInt(), 1);
    EXPECT_TRUE(channels[1]["last_error"].isNull());
    // The row count changes during the load, so only its lower bound is checked.
    EXPECT_GE(channels[1]["rows"].toInt(), 0);

    // Once both files are in: idle, the counts exact.
    ASSERT_TRUE(quillon.WaitUntil([&] {
        const QString out = quillon.Output().join('\n');
        return out.contains(QString::fromStdString("Completed processing file \"" + slow.in + "a.txt")) &&
               out.contains(QString::fromStdString("Completed processing file \"" + slow.in + "b.txt"));
    }, 60000)) << Joined(quillon.Output());
    QString done;
    // The status can trail the completion message for a moment, so it is polled. value(1) gives an
    // empty string when a second line is missing, and polling then goes on.
    EXPECT_TRUE(quillon.WaitUntil([&] {
        done = RunToEnd(folder, {"--status"}).output.value(1);
        return done.contains(": idle;");
    }));
    // 103 rows are the 100 lines of a.txt plus the 3 of b.txt.
    EXPECT_EQ(done.toStdString(), "\"Slow\": idle; 2 files, 103 rows since start; 0 failed files; 0 files waiting; last error: none");

    // --send Exit asks the running service to quit, and it must end with status 0.
    EXPECT_EQ(RunToEnd(folder, {"--send", "Exit"}).status, 0);
    EXPECT_EQ(quillon.WaitForExit(), 0);
    // With no service running, --status ends with 1, writes its message to standard error and
    // prints nothing.
    const Finished none = RunToEnd(folder, {"--status"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.errors.join('\n').contains("Tavmere Quillon is not running for this user")) << Joined(none.errors);
    EXPECT_TRUE(none.output.isEmpty());
}


// --- The journal ----------------------------------------------------------------------

// The service with standard output and error in `file`, JOURNAL_STREAM naming that file
// (as the service manager names its stream) or another one.
testsupport::Launch JournalRun(const ProgramFolder& folder, const std::string& file, bool matching) {
    // The file must exist before stat can report its device and inode.
    testsupport::WriteFile(file, "");
    // JOURNAL_STREAM has the form device:inode. Adding 1 to the inode when matching is false names
    // another file, so the program has to treat its output as a plain stream.
    struct stat info {};
    ::stat(file.c_str(), &info);
    testsupport::Launch launch;
    launch.program = folder.Executable();
    launch.arguments = {"--headless"};
    launch.environment.remove("LD_LIBRARY_PATH");
    launch.environment.insert("JOURNAL_STREAM", QString("%1:%2").arg(info.st_dev).arg(info.st_ino + (matching ? 0 : 1)));
    // Standard output and standard error both go to this one file, so the priority of each line
    // can be read from it.
    launch.outputFile = file;
    return launch;
}

// A trailing newline would otherwise leave an empty last element, which the prefix check would
// reject.
QStringList FileLines(const std::string& path) {
    QStringList lines = QString::fromStdString(testsupport::ReadFile(path)).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Polls the whole file for the text for up to 30 s, rereading it on each try.
bool WaitForFile(const std::string& path, const QString& text) {
    return WaitFor([&] { return QString::fromStdString(testsupport::ReadFile(path)).contains(text); }, 30000);
}

TEST_F(Service, TheJournalGetsEachLineWithItsPriorityAndWithoutATimeStamp) {
    const Channel c = AddChannel("J", DemoRule());
    SaveChannels();
    // A dup.txt already in the done folder makes the later move of the new dup.txt choose another
    // name. The program reports that as a warning, <4>.
    fs::create_directories(c.done);
    testsupport::WriteFile(c.done + "dup.txt", "");  // the next dup.txt moves under another name
    const std::string journal = Beside("journal");
    // matching is true, so the service sees its output as the journal's stream.
    ProgramProcess run(JournalRun(folder, journal, true));
    ASSERT_TRUE(WaitForFile(journal, kStarted)) << testsupport::ReadFile(journal);
    Drop(c, "dup.txt", Lines("D", 2));
    ASSERT_TRUE(WaitForFile(journal, "Completed processing file")) << testsupport::ReadFile(journal);
    // One valid line followed by a line with a single field makes the file fail. The test expects
    // the service then to end with status 1.
    Drop(c, "bad.txt", Lines("B", 1) + "not a measurement\n");
    EXPECT_EQ(run.WaitForExit(60000), 1);

    const QStringList lines = FileLines(journal);
    // Every line must start with <3>, <4> or <6> immediately followed by non-space text, which
    // means no time stamp stands before the message.
    const QRegularExpression prefixed("^<[346]>\\S");
    for (const QString& line : lines) EXPECT_TRUE(prefixed.match(line).hasMatch()) << line.toStdString();
    // Returns the first three characters, such as "<6>", of the first line containing the text, or
    // "none". A missing message therefore fails the comparison with a visible value.
    const auto priorityOf = [&](const QString& text) {
        for (const QString& line : lines)
            if (line.contains(text)) return line.left(3);
        return QString("none");
    };
    // Each message fragment paired with the priority its line must carry.
    const struct {
        QString text, priority;
    } expected[] = {
        {"Connecting to database", "<6>"},
        {"Completed processing file", "<6>"},
        {"\" already exists; \"", "<4>"},
        {"Error while processing file", "<3>"},
        {"Expected 5 fields", "<3>"},  // its reason
        {"Channel \"J\" stopped!", "<6>"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(priorityOf(e.text).toStdString(), e.priority.toStdString()) << e.text.toStdString() << "\n" << Joined(lines);

    // A channel that cannot start: its message box goes to standard error as an error.
    rows.back().ruleFile = Beside("missing.arp");
    SaveChannels();
    const std::string failed = Beside("failed");
    // RunToEnd waits for the process to end. A failed channel start ends the service with status
    // 1.
    EXPECT_EQ(RunToEnd(JournalRun(folder, failed, true)).status, 1);
    const QStringList failedLines = FileLines(failed);
    // Each of the two error messages must appear exactly once, at error priority.
    EXPECT_EQ(failedLines.filter(QRegularExpression("^<3>Rule File does not exist!")).size(), 1) << Joined(failedLines);
    EXPECT_EQ(failedLines.filter(QRegularExpression("^<3>Error starting channel \"J\"!")).size(), 1) << Joined(failedLines);

    // Output that is not the journal's stream keeps its time stamps.
    const std::string other = Beside("other");
    // matching is false, so the output must look like an ordinary log.
    ProgramProcess plain(JournalRun(folder, other, false));
    ASSERT_TRUE(WaitForFile(other, "Loading settings.")) << testsupport::ReadFile(other);
    // SIGTERM ends the headless service with status 0.
    plain.Signal(SIGTERM);
    EXPECT_EQ(plain.WaitForExit(60000), 0);
    // Outside the journal a line is a date and time, two spaces, then the message.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Connecting)").match(FileLines(other).value(0)).hasMatch())
        << testsupport::ReadFile(other);
}

// --- Reload -----------------------------------------------------------------------------

// The engine's shared mode of the build's program folder, for the program and isql-fb.
class SharedEngine {
public:
    // Sets FIREBIRD for this process for the object's lifetime, so the service and isql-fb started
    // meanwhile both inherit the same engine root. The destructor removes it again, so later tests
    // start without it.
    SharedEngine() { qputenv("FIREBIRD", QByteArray::fromStdString(Root())); }
    ~SharedEngine() { qunsetenv("FIREBIRD"); }
    static std::string Root() { return testsupport::BuildDir() + "/firebird"; }
};

TEST_F(Service, SighupRestartsOnlyTheChannelsWhoseSettingsChangedWhileIsqlWorksOnTheDatabase) {
    // This test needs the engine root built with the program, so it skips without it.
    if (!fs::exists(SharedEngine::Root() + "/firebird.conf")) GTEST_SKIP() << "no shared engine root built";
    const SharedEngine shared;
    // B waits 50 ms per line, so its 60-line file lasts about 3 s and is still loading when the
    // reload arrives.
    const Channel a = AddChannel("A", DemoRule()), b = AddChannel("B", DemoRule(50));
    // D is saved now so that the reload has a channel to remove.
    AddChannel("D", DemoRule());  // removed by the reload
    const Channel c = AddChannel("C", DemoRule());  // added by the reload
    // C's folders, rule and repository stay, but its row is dropped before saving. The SQL below
    // adds it, which makes it new at reload.
    rows.pop_back();
    SaveChannels();
    ProgramProcess quillon(folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitForOutput(kStarted)) << Joined(quillon.Output()) << Joined(quillon.Errors());
    Drop(b, "long.txt", Lines("L", 60));
    ASSERT_TRUE(quillon.WaitForOutput("Processing line \"2026-12-11 10:00:05;L-5")) << Joined(quillon.Output());

    // The settings database is open in the service; isql-fb changes a channel beside it.
    const std::string sql = Beside("change.sql");
    // Changes A's scan interval, deletes D, and inserts C by copying B's remaining columns with
    // C's own paths. A, C and D differ from before while B stays the same.
    testsupport::WriteFile(sql, "UPDATE CHANNEL_SETTING SET SCAN_INTERVAL = 300 WHERE DESCRIPTION = 'A';\n"
                                "DELETE FROM CHANNEL_SETTING WHERE DESCRIPTION = 'D';\n"
                                "INSERT INTO CHANNEL_SETTING SELECT 9, 'C', '" + c.in + "', '" + c.done +
                                "', FILE_EXTENSION, FILE_NAME_STARTS_WITH, FILE_NAME_ENDS_WITH, DISABLED, SCAN_INTERVAL, "
                                "LOGGED, '" + Beside("C.arp") + "', DB_TYPE, DB_SERVER_NAME, '" + c.repository +
                                "', DB_USER_NAME, DB_PASSWORD FROM CHANNEL_SETTING WHERE DESCRIPTION = 'B';\n"
                                "COMMIT;\n");
    // isql-fb runs in batch mode against the settings database while the running service holds it
    // open.
    ASSERT_EQ(testsupport::Run("ISC_USER=SYSDBA ISC_PASSWORD=plumtrees isql-fb -q -b -i '" + sql + "' '" +
                               folder.File("QUILLON.GDB") + "'"), 0);
    quillon.Signal(SIGHUP);
    // 1 changed is A, 1 added is C, 1 removed is D and 1 unchanged is B.
    ASSERT_TRUE(quillon.WaitForOutput("Settings reloaded: 1 changed, 1 added, 1 removed, 1 unchanged."))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    ASSERT_TRUE(quillon.WaitForOutput("Channel \"A\" started!")) << Joined(quillon.Output());
    // The restart of A must not end the service.
    EXPECT_TRUE(quillon.Running());
    ASSERT_TRUE(quillon.WaitForOutput("Channel \"C\" started!")) << Joined(quillon.Output());
    // after.txt proves that A scans again after its restart, and new.txt that the added C works.
    Drop(a, "after.txt", Lines("N", 2));
    Drop(c, "new.txt", Lines("C", 1));
    ASSERT_TRUE(quillon.WaitUntil([&] {
        const QString out = quillon.Output().join('\n');
        return out.contains(QString::fromStdString("Completed processing file \"" + b.in + "long.txt")) &&
               out.contains(QString::fromStdString("Completed processing file \"" + a.in + "after.txt")) &&
               out.contains(QString::fromStdString("Completed processing file \"" + c.in + "new.txt"));
    }, 60000)) << Joined(quillon.Output());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0);

    const QStringList out = quillon.Output();
    const auto count = [&](const QString& text) { return static_cast<int>(out.filter(text).size()); };
    // The reload names each changed setting of A, here only its scan interval.
    EXPECT_EQ(count("Channel \"A\" changed: Scan Interval."), 1) << Joined(out);
    // A stops twice: once for the reload and once at the end.
    EXPECT_EQ(count("Channel \"A\" stopped!"), 2) << Joined(out);  // the reload's, the end's
    // B stops only at the end.
    EXPECT_EQ(count("Channel \"B\" stopped!"), 1) << Joined(out);  // the end's only
    EXPECT_EQ(count("Stopped in the middle"), 0) << Joined(out);
    // 63 is the 60 lines of long.txt plus 2 of after.txt plus 1 of new.txt. Every line is
    // processed exactly once, so B's file was neither cut off nor restarted.
    EXPECT_EQ(count("Processing line \"2026-12-11 10:00"), 63) << Joined(out);
    EXPECT_EQ(count("Channel \"D\" removed."), 1) << Joined(out);
    EXPECT_EQ(count("Channel \"C\" added."), 1) << Joined(out);
    EXPECT_EQ(count("Channel \"D\" stopped!"), 1) << Joined(out);  // the reload's; gone at the end
}


TEST_F(Service, AStopDuringAReloadStillEndsWithinTenSecondsAndStartsNothing) {
    if (!fs::exists(SharedEngine::Root() + "/firebird.conf")) GTEST_SKIP() << "no shared engine root built";
    const SharedEngine shared;
    const Channel b = AddChannel("B", DemoRule(50));
    SaveChannels();
    ProgramProcess quillon(folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitForOutput(kStarted)) << Joined(quillon.Output());
    // 400 lines at 50 ms make about 20 s, far more than the 10 s allowed below, so the file is
    // surely still loading.
    Drop(b, "long.txt", Lines("L", 400));  // some 20 s, less once stopped (Wait returns at once)
    ASSERT_TRUE(quillon.WaitForOutput("Processing line")) << Joined(quillon.Output());
    const std::string sql = Beside("change.sql");
    // Changing B's scan interval makes the reload stop and restart B.
    testsupport::WriteFile(sql, "UPDATE CHANNEL_SETTING SET SCAN_INTERVAL = 300 WHERE DESCRIPTION = 'B';\nCOMMIT;\n");
    ASSERT_EQ(testsupport::Run("ISC_USER=SYSDBA ISC_PASSWORD=plumtrees isql-fb -q -b -i '" + sql + "' '" +
                               folder.File("QUILLON.GDB") + "'"), 0);
    quillon.Signal(SIGHUP);
    // The stop of B by the reload has happened, and its restart is pending when SIGTERM arrives.
    ASSERT_TRUE(quillon.WaitForOutput("Channel \"B\" stopped!")) << Joined(quillon.Output());
    QElapsedTimer stop;
    stop.start();
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());
    // From SIGTERM to exit must take under 10 s, even though the reload was still in progress.
    EXPECT_LT(stop.elapsed(), 10000);
    const QStringList out = quillon.Output();
    // Only the start at launch appears, so the reload's restart of B never happened.
    EXPECT_EQ(out.filter("Channel \"B\" started!").size(), 1) << Joined(out);  // the first start only
    EXPECT_EQ(quillon.Errors().filter("did not end within 10 seconds").size(), 0) << Joined(quillon.Errors());
}

// --- The service manager -----------------------------------------------------------------

// The service manager's end of sd_notify: a datagram socket named in NOTIFY_SOCKET, read
// at once by a thread of its own as the manager does (a socket's queue holds only a few
// datagrams, and a full one holds the sender).
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) {
        // SOCK_CLOEXEC closes the descriptor on exec, so the service started later does not
        // inherit the manager's socket.
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // strncpy leaves the last byte of the zeroed address untouched, so the path stays
        // terminated. A longer path is cut off.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // A 100 ms receive timeout makes recv return regularly, so the loop sees stop_ within
        // about that time and the destructor's join cannot hang.
        timeval tick{0, 100000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        // The thread drains the socket continuously, so the service never blocks on a full queue.
        reader_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
                // A timeout returns -1. The loop simply checks stop_ again.
                if (n <= 0) continue;
                std::lock_guard lock(mutex_);
                // One entry per datagram. A single datagram may hold several lines, such as
                // "READY=1\nSTATUS=...".
                messages_ << QString::fromUtf8(buffer, static_cast<int>(n));
            }
        });
        // The service inherits these variables only if it starts after this constructor, so the
        // object must be created before ProgramProcess. WATCHDOG_USEC is in microseconds: 400000
        // is a 0.4 s period.
        qputenv("NOTIFY_SOCKET", QByteArray::fromStdString(path));
        qputenv("WATCHDOG_USEC", "400000");
    }
    // The variables are removed first so that later launches do not get them. The descriptor is
    // closed only after join, so the thread never reads a closed socket.
    ~NotifySocket() {
        qunsetenv("NOTIFY_SOCKET");
        qunsetenv("WATCHDOG_USEC");
        stop_ = true;
        reader_.join();
        ::close(fd_);
    }
    // Every message that came, in order.
    QStringList Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // The position of the first message starting with start, or -1. Tests compare two positions to
    // check the order of messages.
    int Index(const QString& start) {
        const QStringList all = Messages();
        for (int i = 0; i < all.size(); ++i)
            if (all[i].startsWith(start)) return i;
        return -1;
    }

private:
    int fd_ = -1;
    // Written by the destructor and read by the reader thread, hence atomic.
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    // Guarded by mutex_, since the reader thread appends while test code reads.
    QStringList messages_;
    std::thread reader_;
};

TEST_F(Service, TellsTheServiceManagerWhenItIsReadyHowItGoesAndWhenItStops) {
    const Channel c = AddChannel("N", DemoRule());
    SaveChannels();
    NotifySocket manager(Beside("notify"));
    ProgramProcess quillon(folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitForOutput(kStarted)) << Joined(quillon.Output());
    // READY=1 can arrive after the start message is printed, so it is polled for up to 5 s.
    ASSERT_TRUE(quillon.WaitUntil([&] { return manager.Index("READY=1") >= 0; }, 5000)) << Joined(manager.Messages());
    // The first status after READY must report 0 rows, because nothing has been loaded yet.
    EXPECT_EQ(manager.Messages()[manager.Index("READY=1")], "READY=1\nSTATUS=1 channel running, 0 loading, 0 rows");
    Drop(c, "n.txt", Lines("N", 4));
    ASSERT_TRUE(quillon.WaitForOutput("Completed processing file")) << Joined(quillon.Output());
    // The status comes every few seconds; the watchdog twice per period.
    ASSERT_TRUE(quillon.WaitUntil([&] { return manager.Messages().filter("STATUS=1 channel running, 0 loading, 4 rows, last file ").size() > 0; },
                                  10000)) << Joined(manager.Messages());
    // Twice per 0.4 s period means a watchdog ping about every 0.2 s. After the seconds already
    // waited there must be at least 10.
    EXPECT_GE(manager.Messages().filter(QRegularExpression("^WATCHDOG=1$")).size(), 10);
    // Nothing has asked the service to stop yet, so STOPPING must be absent.
    EXPECT_EQ(manager.Index("STOPPING=1"), -1);
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0);
    // Sent before the end, read by the manager's thread in its own time.
    ASSERT_TRUE(WaitFor([&] { return manager.Index("STOPPING=1\nSTATUS=Stopping; ") >= 0; })) << Joined(manager.Messages());
    // STOPPING must come after READY in the order the messages arrived.
    EXPECT_TRUE(manager.Index("STOPPING=1\nSTATUS=Stopping; ") > manager.Index("READY=1")) << Joined(manager.Messages());
}

// A service whose every channel is disabled (the package's new home) scans nothing; a
// channel enabled beside it and reloaded after the automatic start (READY) starts and loads.
TEST_F(Service, AReloadEnablingAChannelOfAServiceWithNoneEnabledStartsIt) {
    if (!fs::exists(SharedEngine::Root() + "/firebird.conf")) GTEST_SKIP() << "no shared engine root built";
    const SharedEngine shared;
    // E is disabled, so waiting.txt, dropped before the start, stays unread.
    const Channel c = AddChannel("E", DemoRule(), true);
    SaveChannels();
    Drop(c, "waiting.txt", Lines("W", 2));
    NotifySocket manager(Beside("notify"));
    ProgramProcess quillon(folder, {"--headless"});
    // READY marks the end of the automatic start, so the reload comes after it rather than racing
    // it.
    ASSERT_TRUE(quillon.WaitUntil([&] { return manager.Index("READY=1") >= 0; }, 10000))
        << Joined(manager.Messages()) << Joined(quillon.Output());
    const std::string sql = Beside("enable.sql");
    // Enables E in the settings database, which the following SIGHUP then loads.
    testsupport::WriteFile(sql, "UPDATE CHANNEL_SETTING SET DISABLED = 0 WHERE DESCRIPTION = 'E';\nCOMMIT;\n");
    ASSERT_EQ(testsupport::Run("ISC_USER=SYSDBA ISC_PASSWORD=plumtrees isql-fb -q -b -i '" + sql + "' '" +
                               folder.File("QUILLON.GDB") + "'"), 0);
    quillon.Signal(SIGHUP);
    // Completion of the file that was already waiting proves that E started and scanned its
    // folder.
    ASSERT_TRUE(quillon.WaitForOutput(QString::fromStdString("Completed processing file \"" + c.in + "waiting.txt")))
        << Joined(quillon.Output());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0);
}

TEST_F(Service, AFailedStartIsNeverReportedAsReady) {
    AddChannel("F", DemoRule());
    // The missing rule file makes the only channel fail to start, and the service ends with status
    // 1.
    rows.back().ruleFile = Beside("missing.arp");
    SaveChannels();
    NotifySocket manager(Beside("notify"));
    ProgramProcess quillon(folder, {"--headless"});
    EXPECT_EQ(quillon.WaitForExit(), 1);
    // Sent before the end, read by the manager's thread in its own time; a READY=1 would
    // have come before it.
    EXPECT_TRUE(WaitFor([&] { return manager.Index("STOPPING=1") >= 0; })) << Joined(manager.Messages());
    EXPECT_EQ(manager.Index("READY=1"), -1) << Joined(manager.Messages());
}

// --- Metrics --------------------------------------------------------------------------

// A loopback port nobody listens on just now.
int FreePort() {
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The probe closes when it is destroyed on return,
    // freeing that port for the service.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// GET `path`: the status code and the body; status 0 when nothing answered.
std::pair<int, QString> Get(int port, const QString& path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    // Status 0 means nothing accepted the connection within 3 s, as after the service has ended.
    if (!socket.waitForConnected(3000)) return {0, {}};
    // "Connection: close" makes the server close the connection after replying. waitForReadyRead
    // then returns false, which ends the read loop below.
    socket.write(("GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n").toUtf8());
    QByteArray reply;
    while (socket.waitForReadyRead(5000)) reply += socket.readAll();
    reply += socket.readAll();
    // In "HTTP/1.1 200 OK" the code occupies characters 9 to 11, which gives 200. An empty reply
    // gives 0.
    const int status = QString(reply.mid(9, 3)).toInt();
    // The body is everything after the first blank line, which ends the headers.
    return {status, QString::fromUtf8(reply.mid(reply.indexOf("\r\n\r\n") + 4))};
}

// The value of `series` in a Prometheus text page; -1 when it is missing.
double Value(const QString& page, const QString& series) {
    // A series line is the series, one space and a number. For example,
    // "quillon_files_total{channel=\"W\"} 1" gives 1. -1 makes a missing series fail comparisons
    // such as "greater than 0".
    for (const QString& line : page.split('\n'))
        if (line.startsWith(series + " ")) return line.mid(series.size() + 1).toDouble();
    return -1;
}

// Rows in a repository that the running service has open (the engine's shared mode).
int RowsInRepository(const std::string& repository) {
    testsupport::Launch isql;
    isql.program = "isql-fb";
    // The query goes to standard input. Shared mode lets isql-fb read the repository while the
    // service writes to it.
    isql.arguments = {"-q", "-user", "SYSDBA", "-password", "plumtrees", QString::fromStdString(repository)};
    isql.input = "SELECT COUNT(*) FROM MEASUREMENT;\n";
    // The count is the last word of isql-fb's output, after its column heading. No output gives
    // -1.
    const QStringList words = RunToEnd(isql, 30000).output.join('\n').split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    return words.isEmpty() ? -1 : words.last().toInt();
}

TEST_F(Service, MetricsCountWhatTheRepositoryHoldsWhileAChannelLoadsAndHealthTellsWhatIsDown) {
    if (!fs::exists(SharedEngine::Root() + "/firebird.conf")) GTEST_SKIP() << "no shared engine root built";
    const SharedEngine shared;
    // The space and quotes in the description test label escaping. 20 ms per line makes the
    // 200-line file last about 4 s.
    const Channel m = AddChannel("M \"1\"", DemoRule(20));
    SaveChannels();
    const int port = FreePort();
    // Quillon.ini points the metrics server at the free port.
    testsupport::WriteFile(folder.File("Quillon.ini"), "[System]\nMetrics address=127.0.0.1:" + std::to_string(port) + "\n");
    Drop(m, "m.txt", Lines("M", 200));
    ProgramProcess quillon(folder, {"--headless"});
    // The address is announced once the metrics server listens, which is before the channel
    // starts.
    ASSERT_TRUE(quillon.WaitForOutput("Metrics served on http://127.0.0.1:")) << Joined(quillon.Output());
    // Before the automatic start the channel is down.
    const auto early = Get(port, "/health");
    EXPECT_EQ(early.first, 503);
    // Before the automatic start, /health answers 503 and names the channel that is down.
    EXPECT_EQ(early.second, "Channel \"M \"1\"\" is not running\n");

    ASSERT_TRUE(quillon.WaitForOutput("Processing line \"2026-12-11 10:00:20")) << Joined(quillon.Output());
    // The C++ literal yields quillon_rows_total{channel="M \"1\""}. Quotes in a label value are
    // escaped with a backslash.
    const QString rows = "quillon_rows_total{channel=\"M \\\"1\\\"\"}";
    const auto before = Get(port, "/metrics");
    ASSERT_EQ(before.first, 200) << before.second.toStdString();
    // Taking a scrape, then the database count, then another scrape checks two things. The counter
    // never runs ahead of the committed rows, and it has caught up by the next scrape.
    const int inDatabase = RowsInRepository(m.repository);
    const auto after = Get(port, "/metrics");
    // Every row counted is in the database, and every row there was counted by the next scrape.
    EXPECT_GT(Value(before.second, rows), 0) << before.second.toStdString();
    EXPECT_LE(Value(before.second, rows), inDatabase);
    EXPECT_LE(inDatabase, Value(after.second, rows));
    // Fewer than 200 rows shows the checks above ran while the file was still loading.
    EXPECT_LT(Value(after.second, rows), 200) << "the file was done before the check";
    EXPECT_EQ(Value(before.second, "quillon_channel_up{channel=\"M \\\"1\\\"\"}"), 1);
    // No file counts as done until the first one finishes.
    EXPECT_EQ(Value(before.second, "quillon_files_total{channel=\"M \\\"1\\\"\"}"), 0);
    EXPECT_GT(Value(before.second, "process_resident_memory_bytes"), 1e6);
    // The process must have started within the last 600 s.
    EXPECT_GT(Value(before.second, "process_start_time_seconds"), QDateTime::currentSecsSinceEpoch() - 600);
    EXPECT_TRUE(before.second.contains("# TYPE quillon_rows_total counter"));
    EXPECT_EQ(Get(port, "/health").first, 200);
    // Any other path answers 404.
    EXPECT_EQ(Get(port, "/other").first, 404);

    // The counts and the move come before the line that says the file is done.
    ASSERT_TRUE(quillon.WaitForOutput("Completed processing file", 60000)) << Joined(quillon.Output());
    const auto done = Get(port, "/metrics");
    EXPECT_EQ(Value(done.second, rows), 200);
    EXPECT_EQ(RowsInRepository(m.repository), 200);
    EXPECT_EQ(Value(done.second, "quillon_files_total{channel=\"M \\\"1\\\"\"}"), 1);
    EXPECT_EQ(Value(done.second, "quillon_lines_total{channel=\"M \\\"1\\\"\"}"), 200);
    EXPECT_EQ(Value(done.second, "quillon_waiting_files{channel=\"M \\\"1\\\"\"}"), 0);
    // The last file's time stamp must be within 30 s of now.
    EXPECT_NEAR(Value(done.second, "quillon_last_file_timestamp_seconds{channel=\"M \\\"1\\\"\"}"),
                QDateTime::currentSecsSinceEpoch(), 30);
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0);
    // Once the service has ended nothing answers, and Get reports 0.
    EXPECT_EQ(Get(port, "/metrics").first, 0) << "still served after the end";
}

TEST_F(Service, AMetricsAddressThatCannotBeTakenIsReportedAndTheServiceGoesOn) {
    QTcpServer taken;
    // Holding a port makes it unavailable to the service.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    // A port that is taken, then "localhost" without a port. Both must be reported without
    // stopping the service.
    for (const std::string& address : {std::to_string(taken.serverPort()), std::string("localhost")}) {
        SCOPED_TRACE(address);
        testsupport::WriteFile(folder.File("Quillon.ini"), "[System]\nMetrics address=" + address + "\n");
        ProgramProcess quillon(folder, {"--headless"});
        ASSERT_TRUE(quillon.WaitForOutput(QString::fromStdString("Metrics address \"" + address + "\" cannot be served: ")))
            << Joined(quillon.Output());
        // The service goes on past the metrics failure and loads its settings.
        ASSERT_TRUE(quillon.WaitForOutput("Settings loaded."));
        quillon.Signal(SIGTERM);
        EXPECT_EQ(quillon.WaitForExit(), 0);
    }
}

TEST_F(Service, TheWindowServesTheMetricsTooAndStopsCleanlyOnSighup) {
    AddChannel("W", DemoRule(), true);
    SaveChannels();
    const int port = FreePort();
    testsupport::WriteFile(folder.File("Quillon.ini"), "[System]\nMetrics address=127.0.0.1:" + std::to_string(port) + "\n");
    // No arguments start the window rather than the headless service.
    ProgramProcess window(folder, {});
    // The window's loop runs once it answers the command socket.
    ASSERT_TRUE(window.WaitUntil([&] { return RunToEnd(folder, {"--status"}).status == 0; })) << Joined(window.Errors());
    const auto metrics = Get(port, "/metrics");
    EXPECT_EQ(metrics.first, 200);
    // A disabled channel is reported as down, with value 0.
    EXPECT_EQ(Value(metrics.second, "quillon_channel_up{channel=\"W\"}"), 0) << metrics.second.toStdString();
    EXPECT_EQ(Get(port, "/health").first, 200);  // a disabled channel is not missed
    // In the window, SIGHUP ends the program with status 0 instead of reloading.
    window.Signal(SIGHUP);
    EXPECT_EQ(window.WaitForExit(), 0) << Joined(window.Errors());
}
}  // namespace

int main(int argc, char** argv) {
    // The Qt application object is created before any test runs and lasts for all of them.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
