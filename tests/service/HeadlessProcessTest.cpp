// `quillon --headless` as a service runs it: channels given through the settings database
// of a program folder copy, files dropped into their folders, the process ended by a
// signal, by "Exit", by a failed file, or killed outright and started again; files of
// another user; the service unit. The stop and the monitor's output:
// HeadlessStopProcessTest.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "ChannelRows.h"
#include "HeadlessKit.h"
#include "ProcessTestKit.h"
#include "ProgramFolder.h"
#include "ProgramProcess.h"
#include "TcpRelay.h"
#include "WaitFor.h"
#include "tvDaHeader.h"
#include "tvScHeader.h"

namespace fs = std::filesystem;
using testsupport::ChannelRow;
using namespace testsupport::headless;
using testsupport::ProgramProcess;
using testsupport::RunAs;
using testsupport::RunToEnd;

namespace {

// The CHANNEL values the lines save.
std::multiset<std::string> Tags(const std::vector<std::string>& lines) {
    std::multiset<std::string> tags;
    for (const std::string& line : lines) {
        const auto first = line.find(';');
        tags.insert(line.substr(first + 1, line.find(';', first + 1) - first - 1));
    }
    return tags;
}

TEST_F(Headless, TwoChannelsLoadDroppedFilesAndEndOnSigterm) {
    const Channel a = AddChannel("Alpha", DemoRule()), b = AddChannel("Beta", DemoRule());
    SaveChannels();
    const auto a1 = Lines("A1", 5), a2 = Lines("A2", 3), b1 = Lines("B1", 4), b2 = Lines("B2", 6);
    Drop(a, "a1.txt", a1);
    Drop(b, "b1.txt", b1);

    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    const QDateTime launched = QDateTime::currentDateTime();
    ProgramProcess quillon(folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitForOutput(kStarted)) << Joined(quillon.Output()) << Joined(quillon.Errors());
    EXPECT_GE(sinceLaunch.elapsed(), 1900) << "the channels start two seconds after start-up";

    // Files that arrive while the channels run.
    Drop(a, "a2.txt", a2);
    Drop(b, "b2.txt", b2);
    const std::pair<const Channel*, std::string> dropped[] = {
        {&a, "a1.txt"}, {&a, "a2.txt"}, {&b, "b1.txt"}, {&b, "b2.txt"}};
    const auto allDone = [&] {
        const QStringList out = quillon.Output();
        for (const auto& [c, name] : dropped)
            if (CountContaining(out, QString::fromStdString("Completed processing file \"" + c->in + name + "\"")) != 1)
                return false;
        return true;
    };
    ASSERT_TRUE(quillon.WaitUntil(allDone)) << Joined(quillon.Output()) << Joined(quillon.Errors());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());

    EXPECT_EQ(FileNames(a.in), std::set<std::string>{});
    EXPECT_EQ(FileNames(b.in), std::set<std::string>{});
    EXPECT_EQ(FileNames(a.done), (std::set<std::string>{"a1.txt", "a2.txt"}));
    EXPECT_EQ(FileNames(b.done), (std::set<std::string>{"b1.txt", "b2.txt"}));
    // Each line once, in its own channel's repository.
    auto expectedA = Tags(a1), expectedB = Tags(b1);
    expectedA.merge(Tags(a2));
    expectedB.merge(Tags(b2));
    EXPECT_EQ(Saved(a), expectedA);
    EXPECT_EQ(Saved(b), expectedB);

    // Every monitor line carries its local time stamp; the stop is on the monitor too.
    const QStringList out = quillon.Output();
    const QRegularExpression stamped(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)  \S)");
    for (const QString& line : out) {
        const auto match = stamped.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const QDateTime when = QDateTime::fromString(match.captured(1), "yyyy-MM-dd HH:mm:ss");
        EXPECT_LE(std::abs(launched.secsTo(when)), 120) << line.toStdString();
    }
    for (const char* text : {"Channel \"Alpha\" started!", "Channel \"Beta\" started!", "Channel \"Alpha\" stopped!",
                             "Channel \"Beta\" stopped!"})
        EXPECT_EQ(CountContaining(out, text), 1) << text << "\n" << Joined(out);
    EXPECT_EQ(CountContaining(out, QString::fromStdString("Processing line \"" + b2[5] + "\"")), 1);
}

TEST_F(Headless, FailedFileStopsEveryChannelAndEndsWithStatusOne) {
    const Channel a = AddChannel("Alpha", DemoRule()), b = AddChannel("Beta", DemoRule());
    SaveChannels();
    Drop(a, "bad.txt", {Line("A", 0), "not a measurement", Line("A", 2)});

    ProgramProcess quillon(folder, {"--headless"});
    EXPECT_EQ(quillon.WaitForExit(), 1) << Joined(quillon.Output()) << Joined(quillon.Errors());

    const QStringList out = quillon.Output();
    EXPECT_EQ(CountContaining(out, QString::fromStdString("Error while processing file \"" + a.in + "bad.txt\"")), 1)
        << Joined(out);
    EXPECT_EQ(CountContaining(out, "Expected 5 fields separated by \";\": not a measurement"), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "Channel \"Alpha\" stopped!"), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "Channel \"Beta\" stopped!"), 1) << Joined(out);
    // The file stays for the next run; the line before the bad one is saved, the one after
    // it never ran.
    EXPECT_EQ(FileNames(a.in), std::set<std::string>{"bad.txt"});
    EXPECT_EQ(FileNames(a.done), std::set<std::string>{});
    EXPECT_EQ(Saved(a), std::multiset<std::string>{"A-0"});
    EXPECT_EQ(Saved(b), std::multiset<std::string>{});
}

TEST_F(Headless, KilledInsideAFileAndStartedAgainLosesNoRow) {
    constexpr int kLines = 40;
    const Channel c = AddChannel("Slow", DemoRule(30));
    SaveChannels();
    std::multiset<std::string> all;
    for (const std::string tag : {"F1", "F2", "F3"}) {
        const auto lines = Lines(tag, kLines);
        Drop(c, tag + ".txt", lines);
        all.merge(Tags(lines));
    }
    const std::set<std::string> files = {"F1.txt", "F2.txt", "F3.txt"};

    {
        ProgramProcess first(folder, {"--headless"});
        // Killed at the 15th line of the second file it takes (the order is the folder's).
        const auto inSecondFile = [&] {
            return CountContaining(first.Output(), "Processing line \"") >= kLines + 15;
        };
        ASSERT_TRUE(first.WaitUntil(inSecondFile)) << Joined(first.Output()) << Joined(first.Errors());
        first.Signal(SIGKILL);
        EXPECT_EQ(first.WaitForExit(), -1);
    }
    // The kill landed inside a file: one file done, one partly saved and still there.
    EXPECT_EQ(FileNames(c.done).size(), 1u);
    EXPECT_EQ(FileNames(c.in).size(), 2u);
    std::map<std::string, int> perFile;
    for (const std::string& tag : Saved(c)) ++perFile[tag.substr(0, 2)];
    EXPECT_TRUE(std::any_of(perFile.begin(), perFile.end(), [](const auto& f) { return f.second > 0 && f.second < kLines; }))
        << "no file was cut short";

    {
        ProgramProcess second(folder, {"--headless"});
        ASSERT_TRUE(second.WaitUntil([&] { return FileNames(c.done) == files; }))
            << Joined(second.Output()) << Joined(second.Errors());
        EXPECT_EQ(RunToEnd(folder, {"--send", "Exit"}).status, 0);
        EXPECT_EQ(second.WaitForExit(), 0) << Joined(second.Errors());
    }
    EXPECT_EQ(FileNames(c.in), std::set<std::string>{});
    // Every line has a row; lines of the interrupted file may have two.
    const std::multiset<std::string> saved = Saved(c);
    for (const std::string& tag : std::set<std::string>(all.begin(), all.end()))
        EXPECT_GE(saved.count(tag), 1u) << tag << " is missing";
    EXPECT_LE(saved.size(), all.size() + kLines);
}

// A start that fails ends the service with status 1 after its messages, so that the
// service manager tries again (a database that comes up after the program at boot).
TEST_F(Headless, AFailedStartEndsTheServiceWithStatusOne) {
    struct Case {
        const char* what;
        std::function<void(ChannelRow&)> spoil;
        const char* monitor;  // on the monitor after the start failed
        const char* box;      // the message box, on standard error
    } cases[] = {
        {"rule missing", [&](ChannelRow& row) { row.ruleFile = Beside("missing.arp"); }, "Error starting channel",
         "Rule File does not exist! Please check the settings for Channel"},
        {"rule does not compile", [&](ChannelRow& row) { std::ofstream(row.ruleFile, std::ios::trunc) << "begin x := ; end."; },
         "Error starting channel", "There are errors in the Rule File"},
        {"repository unreachable", [&](ChannelRow& row) { row.dbName = Beside("nowhere/none.fdb"); },
         "Reason: Firebird in-process: I/O error", "Error connecting to data repository!"},
        // It was cut at the NUL, and the channel moved every file without a row.
        {"rule holds a NUL",
         [&](ChannelRow& row) { std::ofstream(row.ruleFile, std::ios::app | std::ios::binary) << std::string(1, '\0'); },
         "Error starting channel", "holds a NUL byte at Line "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder own("q" + std::to_string(++n));
        AddChannel("Broken" + std::to_string(n), DemoRule());
        c.spoil(LastRow());
        std::string error;
        ASSERT_TRUE(testsupport::WriteChannels(own.File("QUILLON.GDB"), {LastRow()}, &error)) << error;

        ProgramProcess quillon(own, {"--headless"});
        EXPECT_EQ(quillon.WaitForExit(), 1) << Joined(quillon.Output()) << Joined(quillon.Errors());
        const QStringList out = quillon.Output();
        EXPECT_EQ(CountContaining(out, c.monitor), 1) << Joined(out);
        EXPECT_EQ(CountContaining(out, "Error starting channel"), 1) << Joined(out);
        EXPECT_EQ(CountContaining(quillon.Errors(), c.box), 1) << Joined(quillon.Errors());
    }
}

TEST_F(Headless, ASettingsDatabaseThatCannotBeOpenedEndsTheServiceWithStatusOne) {
    folder.Remove("QUILLON.GDB");
    ProgramProcess quillon(folder, {"--headless"});
    EXPECT_EQ(quillon.WaitForExit(), 1) << Joined(quillon.Output()) << Joined(quillon.Errors());
    const QStringList out = quillon.Output();
    // A missing one is not made by a start: the reason names the command that makes it.
    EXPECT_EQ(CountContaining(out, "QUILLON.GDB\" could not be opened: The settings database \"" +
                                       QString::fromStdString(folder.File("QUILLON.GDB")) +
                                       "\" does not exist. Run \"quillon --init-home\""),
              1)
        << Joined(out);
    EXPECT_EQ(CountContaining(out, "connected."), 0) << Joined(out);
    EXPECT_FALSE(fs::exists(folder.File("QUILLON.GDB")));
}

// The unit's keys; a key given twice keeps its last value, as systemd reads it.
std::map<std::string, std::string> UnitKeys() {
    std::map<std::string, std::string> keys;
    std::istringstream unit(ReadFile(testsupport::SourceDir() + "/packaging/quillon.service"));
    for (std::string line; std::getline(unit, line);)
        if (const auto eq = line.find('='); eq != std::string::npos && line[0] != '#')
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    return keys;
}

TEST(ServiceUnit, RestartsTheProgramAfterAFailedRun) {
    auto keys = UnitKeys();
    EXPECT_EQ(keys["Restart"], "on-failure");
    EXPECT_EQ(keys["RestartSec"], "30");
    EXPECT_NE(keys["ExecStart"].find("quillon --headless"), std::string::npos) << keys["ExecStart"];
    // The program ends within 10 s of SIGTERM; the manager kills it 20 s after the stop.
    EXPECT_EQ(keys["TimeoutStopSec"], "20");
}

// A process of the user `name` that holds every inotify instance the user may have, so
// that a program of that user cannot watch a folder; ended by SIGKILL. -1 on failure.
pid_t HoldInotifyInstancesOf(const std::string& name);

// Ends such a process when it goes.
struct InotifyHolder {
    pid_t pid = -1;
    ~InotifyHolder() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

pid_t HoldInotifyInstancesOf(const std::string& name) {
    const passwd* user = getpwnam(name.c_str());
    int ready[2];
    if (user == nullptr || pipe(ready) != 0) return -1;
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    const pid_t test = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(1);
        // It goes with the test (the change of user cleared an earlier request): left
        // behind, it would keep the user blind and the users' lock held for every later run.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test) _exit(1);
        while (inotify_init1(IN_CLOEXEC) >= 0) {
        }
        const char done = 'x';
        if (write(ready[1], &done, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char done = 0;
    const bool held = pid > 0 && read(ready[0], &done, 1) == 1;
    close(ready[0]);
    if (pid > 0 && !held) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return held ? pid : -1;
}

// True when the process `pid` has an inotify watch on `folder`, as its fdinfo tells.
bool WatchesFolder(pid_t pid, const std::string& folder) {
    struct stat info {};
    if (pid <= 0 || stat(folder.c_str(), &info) != 0) return false;
    std::ostringstream inode;
    inode << "ino:" << std::hex << info.st_ino << " ";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo", ec)) {
        std::istringstream lines(ReadFile(entry.path().string()));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("inotify wd:", 0) == 0 && line.find(inode.str()) != std::string::npos) return true;
    }
    return false;
}

// A writer of another user who holds its file open, with a pause longer than the quiet
// time, while the program runs as a third user that owns neither the file nor may take a
// lease on it: the file is taken only once the writer has closed it, every line loaded.
TEST_F(Headless, AFileOfAnotherUserIsTakenOnlyOnceItsWriterClosedIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the writer and the program as other users";
    const std::string writer = "quillon-t-writer", loader = "quillon-t-loader";
    ASSERT_TRUE(testsupport::EnsureSystemUser(writer) && testsupport::EnsureSystemUser(loader));
    // The blind case takes every inotify instance of the loader: another run of this test
    // on the machine must neither take them while a case here watches, nor free one while
    // the blind case here must find none.
    const testsupport::SystemUsersLock users;
    ASSERT_TRUE(users.Held());
    const Channel c = AddChannel("Others", DemoRule());
    SaveChannels();
    const auto lines = Lines("W", 200);
    {
        std::ofstream first(Beside("first.part"), std::ios::binary), second(Beside("second.part"), std::ios::binary);
        for (int i = 0; i < 200; ++i) (i < 100 ? first : second) << lines[static_cast<size_t>(i)] << "\n";
    }
    // The loader owns the program folder, the processed folder, the repository and its lock
    // folder; the scanned folder is everybody's to write; the data file is the writer's.
    const std::string lock = Beside("fblock");
    fs::create_directories(lock);
    fs::create_directories(c.done);
    const std::string q = "'", sp = "' '";
    ASSERT_EQ(testsupport::Run("chmod 0755 '" + folder.Root() + "' && chmod 0644 '" + Beside("first.part") + sp +
                               Beside("second.part") + "' && chmod 0777 '" + c.in +
                               "' && chown -R " + loader + " '" + folder.Path() + sp + c.done + sp + c.repository +
                               sp + lock + q),
              0);
    // As the window form runs on other users' files (no lease: inotify), as the service
    // unit runs (CAP_LEASE: the lease), with a writer that opened its file before the
    // program started (no lease, and the watch has seen nothing of it: the longer quiet
    // time holds it until the writer's next change, after which the watch knows), and
    // where the folder cannot be watched at all (the user's inotify instances are all
    // taken: the longer quiet time alone, said once).
    struct Case {
        const char* name;
        bool capability, writerFirst, blind;
    } cases[] = {{"watched.txt", false, false, false},
                 {"leased.txt", true, false, false},
                 {"before.txt", false, true, false},
                 {"blind.txt", false, false, true}};
    std::multiset<std::string> expected;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string file = c.in + k.name;
        // One open for the whole file: 100 lines, a pause, 100 lines, close.
        const std::string writing = "runuser -u " + writer + " -- sh -c 'exec 3>\"$0\"; cat \"$1\" >&3; sleep " +
                                    (k.writerFirst ? "4" : "1.5") + "; cat \"$2\" >&3; exec 3>&-' '" + file + sp +
                                    Beside("first.part") + sp + Beside("second.part") + q;
        if (k.writerFirst) {
            ASSERT_EQ(testsupport::Run(writing + " &"), 0);
            // The writer has opened the file and written its first half before the
            // program starts: the watch must not see it begin.
            const auto half = fs::file_size(Beside("first.part"));
            ASSERT_TRUE(testsupport::WaitFor([&] {
                std::error_code ec;
                return fs::file_size(file, ec) == half;
            }));
        }
        InotifyHolder holder;
        if (k.blind) {
            holder.pid = HoldInotifyInstancesOf(loader);
            ASSERT_GT(holder.pid, 0);
        }
        RunAs as;
        as.user = loader;
        as.leaseCapability = k.capability;
        as.environment = {{"FIREBIRD_LOCK", lock}};
        ProgramProcess quillon(folder, {"--headless"}, as);
        ASSERT_TRUE(quillon.WaitForOutput(kStarted)) << Joined(quillon.Output()) << Joined(quillon.Errors());
        // The worker begins its watch on its own thread, after the start is said: a writer
        // who began before would be unseen and held by the longer quiet time instead.
        if (!k.blind) {
            ASSERT_TRUE(quillon.WaitUntil([&] { return WatchesFolder(quillon.ProgramPid(), c.in); }))
                << Joined(quillon.Output()) << Joined(quillon.Errors());
        }
        if (!k.writerFirst) {
            ASSERT_EQ(testsupport::Run(writing), 0);
        }
        ASSERT_TRUE(quillon.WaitForOutput(QString::fromStdString("Completed processing file \"" + file + "\"")))
            << Joined(quillon.Output()) << Joined(quillon.Errors());
        // The program ends (runuser with it) before the next case begins: its inotify
        // instance must be free before the blind case takes all of them.
        quillon.Signal(SIGTERM);
        EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());
        ASSERT_FALSE(quillon.Running());
        EXPECT_EQ(CountContaining(quillon.Output(), "Processing file"), 1) << Joined(quillon.Output());
        EXPECT_EQ(CountContaining(quillon.Output(), "Channel \"Others\" cannot see who writes its files; a file is "
                                                    "taken once it has not changed for 10 s."),
                  k.blind ? 1 : 0)
            << Joined(quillon.Output());
        expected.merge(Tags(lines));
        EXPECT_EQ(Saved(c), expected);
        EXPECT_EQ(FileNames(c.done).count(k.name), 1u);
    }
}

// The unit runs as the user its sysusers.d file creates, without a way to gain
// privileges and with a /tmp of its own: checked by systemd's own tools on a scratch root.
TEST(ServiceUnit, RunsAsItsOwnUnprivilegedUser) {
    auto keys = UnitKeys();
    EXPECT_EQ(keys["User"], "quillon");
    EXPECT_EQ(keys["NoNewPrivileges"], "yes");
    EXPECT_EQ(keys["PrivateTmp"], "yes");
    // One capability: read leases on files of other owners, to see their writers.
    EXPECT_EQ(keys["AmbientCapabilities"], "CAP_LEASE");
    EXPECT_EQ(keys["CapabilityBoundingSet"], "CAP_LEASE");
    if (testsupport::Run("command -v systemd-sysusers >/dev/null && command -v systemd-analyze >/dev/null") != 0)
        GTEST_SKIP() << "systemd's tools are not installed";

    testsupport::TempDir root;
    for (const char* folder : {"/etc/systemd/system", "/usr/lib/sysusers.d", "/opt/quillon"})
        fs::create_directories(root.Path() + folder);
    fs::copy_file(testsupport::SourceDir() + "/packaging/sysusers.d/quillon.conf",
                  root.Path() + "/usr/lib/sysusers.d/quillon.conf");
    fs::copy_file(testsupport::SourceDir() + "/packaging/quillon.service",
                  root.Path() + "/etc/systemd/system/quillon.service");
    ASSERT_EQ(testsupport::Run("systemd-sysusers --root='" + root.Path() + "' >/dev/null 2>&1"), 0);
    const std::string passwd = "\n" + ReadFile(root.File("etc/passwd"));
    EXPECT_NE(passwd.find("\nquillon:x:"), std::string::npos) << passwd;
    EXPECT_EQ(passwd.find("\nquillon:x:0:"), std::string::npos) << "quillon must not be root";

    const std::string report = root.File("security.txt");
    testsupport::Run("systemd-analyze security --offline=true --root='" + root.Path() + "' quillon.service >'" +
                     report + "' 2>&1");
    const std::string review = ReadFile(report);
    for (const char* passed : {"\xe2\x9c\x93 User=/DynamicUser=", "\xe2\x9c\x93 NoNewPrivileges=", "\xe2\x9c\x93 PrivateTmp="})
        EXPECT_NE(review.find(passed), std::string::npos) << passed << "\n" << review;
}

// Random bytes in Quillon.ini are never read as "every option off" (which would run without
// the ledger and commit per file): the service says which line it cannot read and ends
// with status 1 before any channel starts. A value that does not parse is said with its key.
TEST_F(Headless, AQuillonIniThatIsNoIniTextEndsTheServiceWithStatusOne) {
    AddChannel("Alpha", DemoRule());
    SaveChannels();
    std::string bytes = "[System]\nLoad ledger=1\n";
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>((i * 73) & 0xFF);
    testsupport::WriteFile(folder.File("Quillon.ini"), bytes);
    ProgramProcess quillon(folder, {"--headless"});
    EXPECT_EQ(quillon.WaitForExit(), 1) << Joined(quillon.Output()) << Joined(quillon.Errors());
    const QStringList out = quillon.Output();
    EXPECT_EQ(CountContaining(out, "Quillon.ini line 3 is not understood: it holds control characters; the file is no "
                                   "text of sections and keys. The options stay as they were."),
              1)
        << Joined(out);
    EXPECT_EQ(CountContaining(out, "started!"), 0) << Joined(out);

    testsupport::WriteFile(folder.File("Quillon.ini"), "[System]\nClaim timeout=5 min\n");
    ProgramProcess again(folder, {"--headless"});
    ASSERT_TRUE(again.WaitForOutput("Channel \"Alpha\" started!")) << Joined(again.Output());
    again.Signal(SIGTERM);
    EXPECT_EQ(again.WaitForExit(), 0);
    EXPECT_EQ(CountContaining(again.Output(), "\"Claim timeout\" in Quillon.ini is \"5 min\", not a whole number from 1 "
                                              "to 86400; \"300\" is used."),
              1)
        << Joined(again.Output());
}


}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
