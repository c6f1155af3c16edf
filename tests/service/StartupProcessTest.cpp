// The program's start-up, single instance, --send and shut-down, run as real processes
// from copies of the program folder (headless, so that nothing waits on a message box).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "ProgramFolder.h"
#include "ProgramProcess.h"
#include "WaitFor.h"

namespace {

using testsupport::Finished;
using testsupport::ProgramProcess;
using testsupport::RunToEnd;

const QString kAlreadyRunning = "Tavmere Quillon is already running!";
const QString kReady = "\" connected.";  // the second settings-database line
const QString kNotOpened = "\" could not be opened: ";  // ... when the database did not open

QString NotLoaded(const char* library) { return QString(library) + " not loaded!"; }

// True when `expected` appears in `lines` in this order (other lines may lie between).
bool InOrder(const QStringList& lines, const QStringList& expected) {
    qsizetype next = 0;
    for (const QString& line : lines)
        if (next < expected.size() && line == expected[next]) ++next;
    return next == expected.size();
}

std::string Joined(const QStringList& lines) { return lines.join('\n').toStdString(); }

// The instance's file name for a program path (short paths: no hash).
std::string InstanceFileName(const std::string& programPath) {
    QString upper = QString::fromStdString(programPath).toUpper();
    upper.replace('/', '_');
    return "APPLICATION-" + upper.toStdString();
}

TEST(Startup, HeadlessLogsTheSettingsDatabaseAndEndsCleanlyOnSignals) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        ProgramFolder folder;
        ProgramProcess quillon(folder, {"--headless"});
        ASSERT_TRUE(quillon.WaitForOutput(kReady)) << Joined(quillon.Errors());
        quillon.Signal(signalNumber);
        EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());

        const QString path = QString::fromStdString(folder.File("QUILLON.GDB"));
        const QStringList lines = quillon.Output();
        ASSERT_GE(lines.size(), 2);
        const QString stamp = R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  )";
        EXPECT_TRUE(QRegularExpression(stamp + QRegularExpression::escape(
                        "Connecting to database \"" + path + "\"." ) + "$").match(lines[0]).hasMatch())
            << lines[0].toStdString();
        EXPECT_TRUE(QRegularExpression(stamp + QRegularExpression::escape(
                        "Database \"" + path + "\" connected.") + "$").match(lines[1]).hasMatch())
            << lines[1].toStdString();
        if (Built(kDataAccess)) {
            // The settings load and the channels' stop follow; the database was opened.
            EXPECT_FALSE(lines.join(QChar(10)).contains("could not be opened")) << Joined(lines);
        }
    }
}

TEST(Startup, SecondInstanceOfOneFolderIsRefusedAndSendReachesTheFirst) {
    // The long folder is deeper than an abstract socket name can hold as it stands.
    for (const std::string& sub : {std::string("q"), std::string(120, 'l')}) {
        SCOPED_TRACE(sub.size());
        ProgramFolder folder(sub);
        ProgramProcess first(folder, {"--headless"});
        ASSERT_TRUE(first.WaitForOutput(kReady)) << Joined(first.Errors());

        const Finished second = RunToEnd(folder, {"--headless"});
        EXPECT_EQ(second.status, 3);
        EXPECT_TRUE(second.errors.contains(kAlreadyRunning)) << Joined(second.errors);
        EXPECT_TRUE(second.output.isEmpty()) << "a refused instance opened the database";
        // Options that are not understood never get as far as the guard.
        EXPECT_EQ(RunToEnd(folder, {"--bogus"}).status, 2);

        // Only exactly "Exit" closes it; a text the instance does not know is refused.
        for (const char* unknown : {"exit", "Exit now"}) {
            const Finished refused = RunToEnd(folder, {"--send", unknown});
            EXPECT_EQ(refused.status, 1) << unknown;
            EXPECT_TRUE(refused.errors.join('\n').contains(
                QString("does not know the text \"%1\"").arg(unknown))) << Joined(refused.errors);
        }
        EXPECT_TRUE(first.StaysRunning(300));

        EXPECT_EQ(RunToEnd(folder, {"--send", "Exit"}).status, 0);
        EXPECT_EQ(first.WaitForExit(), 0) << Joined(first.Errors());

        const Finished nobody = RunToEnd(folder, {"--send", "Exit"});
        EXPECT_EQ(nobody.status, 1);
        EXPECT_TRUE(nobody.errors.join('\n').contains("Tavmere Quillon is not running for this user"))
            << Joined(nobody.errors);
        // Killed outright, an instance leaves its socket behind: the next one takes it over.
        ProgramProcess killed(folder, {"--headless"});
        ASSERT_TRUE(killed.WaitForOutput(kReady)) << Joined(killed.Errors());
        killed.Signal(SIGKILL);
        killed.WaitForExit();
        ProgramProcess next(folder, {"--headless"});
        ASSERT_TRUE(next.WaitForOutput(kReady)) << Joined(next.Errors());
        EXPECT_EQ(RunToEnd(folder, {"--send", "Exit"}).status, 0);
        EXPECT_EQ(next.WaitForExit(), 0) << Joined(next.Errors());
    }
}

TEST(Startup, OneInstanceWhetherOrNotTheSessionsRuntimeFolderIsSet) {
    ProgramFolder folder;
    testsupport::TempDir runtime, open;
    ASSERT_EQ(chmod(runtime.Path().c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.Path().c_str(), 0777), 0);  // anyone could write: never used
    const auto withRuntime = [&](const std::string& path, auto run) {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(path));
        auto result = run();
        qunsetenv("XDG_RUNTIME_DIR");
        return result;
    };
    auto first = withRuntime(runtime.Path(), [&] { return std::make_unique<ProgramProcess>(folder, QStringList{"--headless"}); });
    ASSERT_TRUE(first->WaitForOutput(kReady)) << Joined(first->Errors());
    EXPECT_TRUE(std::filesystem::exists(runtime.File(InstanceFileName(folder.Executable()))));
    EXPECT_EQ(RunToEnd(folder, {"--headless"}).status, 3);
    EXPECT_EQ(withRuntime(open.Path(), [&] { return RunToEnd(folder, {"--headless"}); }).status, 3);
    EXPECT_EQ(withRuntime(open.Path(), [&] { return RunToEnd(folder, {"--status"}); }).status, 0);
    EXPECT_EQ(RunToEnd(folder, {"--send", "Exit"}).status, 0);
    EXPECT_EQ(first->WaitForExit(), 0) << Joined(first->Errors());
    // Both sockets are gone with it.
    EXPECT_FALSE(std::filesystem::exists(runtime.File(InstanceFileName(folder.Executable()))));
    EXPECT_FALSE(std::filesystem::exists(folder.File(InstanceFileName(folder.Executable()))));
}

TEST(Startup, TwoProgramFoldersOrTwoHomesRunSideBySide) {
    {
        ProgramFolder a("a"), b("b");
        ProgramProcess first(a, {"--headless"}), second(b, {"--headless"});
        ASSERT_TRUE(first.WaitForOutput(kReady)) << Joined(first.Errors());
        ASSERT_TRUE(second.WaitForOutput(kReady)) << Joined(second.Errors());
        EXPECT_EQ(RunToEnd(a, {"--send", "Exit"}).status, 0);
        EXPECT_EQ(first.WaitForExit(), 0);
        EXPECT_TRUE(second.Running());
        second.Signal(SIGTERM);
        EXPECT_EQ(second.WaitForExit(), 0);
    }
    {
        // One executable, two homes: two instances, each with its own settings database.
        ProgramFolder folder("bin", {"QUILLON.GDB"});
        testsupport::TempDir h1, h2;
        for (const auto* home : {&h1, &h2})
            std::filesystem::copy_file(testsupport::BuildDir() + "/QUILLON.GDB", home->File("QUILLON.GDB"));
        ProgramProcess first(folder, {"--headless"}, h1.Path()), second(folder, {"--headless"}, h2.Path());
        ASSERT_TRUE(first.WaitForOutput(QString::fromStdString(h1.File("QUILLON.GDB")) + kReady))
            << Joined(first.Errors());
        ASSERT_TRUE(second.WaitForOutput(QString::fromStdString(h2.File("QUILLON.GDB")) + kReady))
            << Joined(second.Errors());
        EXPECT_EQ(RunToEnd(folder, {"--send", "Exit"}, h2.Path()).status, 0);
        EXPECT_EQ(second.WaitForExit(), 0);
        EXPECT_TRUE(first.Running());
        EXPECT_EQ(RunToEnd(folder, {"--headless"}, h1.Path()).status, 3);
        first.Signal(SIGTERM);
        EXPECT_EQ(first.WaitForExit(), 0);
    }
}

TEST(Startup, MissingLibrariesAreReportedInBindingOrderAndStartUpCarriesOn) {
    if (!AllLibrariesBuilt()) GTEST_SKIP() << "the family libraries are not all built yet";
    const struct {
        std::set<std::string> missing;
        QStringList expected;  // in this order; the first one is the first line
    } cases[] = {
        {{kSecurity}, {NotLoaded(kSecurity)}},
        {{kGeneral}, {NotLoaded(kGeneral)}},
        {{kDataAccess}, {NotLoaded(kDataAccess)}},
        {{kDataAccess, kSecurity}, {NotLoaded(kDataAccess), NotLoaded(kSecurity)}},
        {{kDataAccess, kGeneral, kSecurity},
         {NotLoaded(kDataAccess), NotLoaded(kGeneral), NotLoaded(kSecurity)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.join(", ").toStdString());
        ProgramFolder folder("q", c.missing);
        ProgramProcess quillon(folder, {"--headless"});
        // Without the data-access library the settings database cannot be open, and the
        // service ends with status 1 by itself.
        const bool open = c.missing.count(kDataAccess) == 0;
        ASSERT_TRUE(quillon.WaitForOutput(open ? kReady : kNotOpened)) << Joined(quillon.Errors());
        if (open) quillon.Signal(SIGTERM);
        EXPECT_EQ(quillon.WaitForExit(), open ? 0 : 1);
        const QStringList errors = quillon.Errors();
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_EQ(errors.first(), c.expected.first()) << Joined(errors);
        EXPECT_TRUE(InOrder(errors, c.expected)) << Joined(errors);
        EXPECT_EQ(quillon.Output().join('\n').contains("could not be opened: libtvDataAccess.so not loaded"), !open);
    }
}

TEST(Startup, SecondInstanceReportsAMissingLibraryBeforeTheRunningOne) {
    if (!AllLibrariesBuilt()) GTEST_SKIP() << "the family libraries are not all built yet";
    // Without the general library the message still comes, from the program's fallback.
    for (const char* library : {kSecurity, kGeneral}) {
        SCOPED_TRACE(library);
        ProgramFolder folder;
        ProgramProcess first(folder, {"--headless"});
        ASSERT_TRUE(first.WaitForOutput(kReady)) << Joined(first.Errors());
        folder.Remove(library);  // the first instance has it loaded already
        const Finished second = RunToEnd(folder, {"--headless"});
        EXPECT_EQ(second.status, 3);
        EXPECT_EQ(second.errors.value(0), NotLoaded(library)) << Joined(second.errors);
        EXPECT_TRUE(InOrder(second.errors, {NotLoaded(library), kAlreadyRunning}))
            << Joined(second.errors);
        first.Signal(SIGTERM);
        EXPECT_EQ(first.WaitForExit(), 0);
    }
}

TEST(Startup, WindowClosesOnTheExitText) {
    // A missing library would stop the window's start-up at its notice box.
    if (!AllLibrariesBuilt()) GTEST_SKIP() << "the family libraries are not all built yet";
    ProgramFolder folder;
    ProgramProcess window(folder, {});
    // The guard answers once the window's message loop runs.
    EXPECT_TRUE(window.WaitUntil([&] { return RunToEnd(folder, {"--send", "Exit"}).status == 0; }))
        << Joined(window.Errors());
    EXPECT_EQ(window.WaitForExit(), 0) << Joined(window.Errors());
}

TEST(Startup, CommandLineErrorsShowTheUsage) {
    ProgramFolder folder;
    for (const QStringList& arguments :
         {QStringList{"--bogus"}, QStringList{"--send"}, QStringList{"--headless", "x"}}) {
        const Finished run = RunToEnd(folder, arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.errors.join('\n').contains("Usage: quillon")) << Joined(run.errors);
    }
    const Finished help = RunToEnd(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.output.join('\n').contains("--send TEXT"));
}


TEST(Startup, ADamagedSettingsDatabaseIsReportedInPlaceOfTheConnectedLine) {
    if (!AllLibrariesBuilt()) GTEST_SKIP() << "the family libraries are not all built yet";
    const struct {
        const char* what;
        std::function<void(const ProgramFolder&)> damage;
    } cases[] = {
        {"garbage", [](const ProgramFolder& f) { testsupport::WriteFile(f.File("QUILLON.GDB"), std::string(20000, 'x')); }},
        {"cut short", [](const ProgramFolder& f) { std::filesystem::resize_file(f.File("QUILLON.GDB"), 1000); }},
        {"missing", [](const ProgramFolder& f) { f.Remove("QUILLON.GDB"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder folder;
        c.damage(folder);
        ProgramProcess quillon(folder, {"--headless"});
        EXPECT_EQ(quillon.WaitForExit(), 1) << Joined(quillon.Errors());
        const QStringList lines = quillon.Output();
        const QString path = QString::fromStdString(folder.File("QUILLON.GDB"));
        ASSERT_GE(lines.size(), 2) << Joined(lines);
        EXPECT_TRUE(lines[1].contains(QRegularExpression(
            QRegularExpression::escape("  Database \"" + path + "\" could not be opened: ") + ".+$")))
            << lines[1].toStdString();
        const QString all = lines.join('\n');
        EXPECT_FALSE(all.contains("connected.")) << Joined(lines);
        EXPECT_FALSE(all.contains("Settings loaded.")) << Joined(lines);
    }
}

TEST(Startup, TheMonitorLogIsCreatedForItsOwnerOnly) {
    if (!AllLibrariesBuilt()) GTEST_SKIP() << "the family libraries are not all built yet";
    ProgramFolder folder;
    testsupport::WriteFile(folder.File("Quillon.ini"), "[System]\nLog Event=1\n");
    const mode_t oldMask = umask(022);  // the program inherits it
    ProgramProcess quillon(folder, {"--headless"});
    umask(oldMask);
    ASSERT_TRUE(quillon.WaitForOutput("Settings loaded.")) << Joined(quillon.Errors());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0);
    struct stat st {};
    ASSERT_EQ(stat(folder.File("Quillon.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A settings database as the build makes it.
    testsupport::TempDir made;
    ASSERT_TRUE(testsupport::CreateSettingsDatabase(made.File("QUILLON.GDB")));
    ASSERT_EQ(stat(made.File("QUILLON.GDB").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// --- Another local user -------------------------------------------------------------

const char* const kPeerUser = "quillon-peer";

// The second local user of these tests (made when missing); nullopt when this test does
// not run as root.
std::optional<passwd> PeerUser() {
    if (geteuid() != 0) return std::nullopt;
    if (getpwnam(kPeerUser) == nullptr)
        testsupport::Run(std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kPeerUser +
                         " 2>/dev/null");
    const passwd* user = getpwnam(kPeerUser);
    if (user == nullptr) return std::nullopt;
    return *user;
}

// A process of the peer user that takes the names an instance of `programPath` would
// use, before that instance starts: the abstract socket name, and the socket in the
// program folder. It tells through a pipe which it got, then what anyone sends to them.
class Squatter {
public:
    Squatter(const passwd& user, const std::string& programPath, const std::string& folder) {
        const std::string name = InstanceFileName(programPath);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            Run(user, name, folder + "/" + name, fds[1]);
        }
        ::close(fds[1]);
        in_ = fds[0];
    }
    ~Squatter() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (in_ >= 0) ::close(in_);
    }
    // Everything it has reported so far.
    const std::string& Reports() {
        for (;;) {
            pollfd p{in_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            char buffer[256];
            const ssize_t n = ::read(in_, buffer, sizeof buffer);
            if (n <= 0) break;
            reports_.append(buffer, static_cast<std::size_t>(n));
        }
        return reports_;
    }

private:
    // The child: only system calls from here on.
    [[noreturn]] static void Run(const passwd& user, const std::string& name, const std::string& path, int out) {
        if (setgroups(0, nullptr) != 0 || setgid(user.pw_gid) != 0 || setuid(user.pw_uid) != 0) _exit(1);
        const auto say = [out](const std::string& text) { (void)!::write(out, text.data(), text.size()); };
        const auto take = [](const char* address, std::size_t size) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::memcpy(a.sun_path, address, size);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size)) != 0 ||
                ::listen(fd, 4) != 0) {
                ::close(fd);
                return -1;
            }
            return fd;
        };
        std::string abstractName(1, '\0');
        abstractName += name;
        pollfd listening[2] = {{take(abstractName.data(), abstractName.size()), POLLIN, 0},
                               {take(path.c_str(), path.size() + 1), POLLIN, 0}};
        say(std::string("abstract:") + (listening[0].fd >= 0 ? "taken" : "refused") +
            " folder:" + (listening[1].fd >= 0 ? "taken" : "refused") + "\n");
        for (;;) {
            if (::poll(listening, 2, -1) <= 0) continue;
            for (const pollfd& l : listening) {
                if (l.fd < 0 || (l.revents & POLLIN) == 0) continue;
                const int c = ::accept(l.fd, nullptr, nullptr);
                char buffer[64];
                const ssize_t n = c < 0 ? 0 : ::read(c, buffer, sizeof buffer);
                say("received:" + std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0) + "\n");
                if (c >= 0) ::close(c);
            }
        }
    }

    pid_t pid_ = -1;
    int in_ = -1;
    std::string reports_;
};

TEST(Startup, AnotherUserCanNeitherTakeTheInstanceNameNorReceiveItsTexts) {
    const std::optional<passwd> peer = PeerUser();
    if (!peer) GTEST_SKIP() << "needs root to make and become a second local user";
    ProgramFolder folder;
    // Others may look into the folders, as in an installed program folder.
    ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
    Squatter squatter(*peer, folder.Executable(), folder.Path());
    ASSERT_TRUE(testsupport::WaitFor([&] { return squatter.Reports().find('\n') != std::string::npos; }));
    EXPECT_EQ(squatter.Reports(), "abstract:taken folder:refused\n");

    ProgramProcess quillon(folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitForOutput(kReady)) << Joined(quillon.Errors());
    const Finished sent = RunToEnd(folder, {"--send", "Exit"});
    EXPECT_EQ(sent.status, 0) << Joined(sent.errors);
    EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());
    // Nobody comes to it later either.
    testsupport::Pump(500);
    EXPECT_EQ(squatter.Reports().find("received:"), std::string::npos) << squatter.Reports();
}

// The service as deployed: run by its own user in a home of that user. Texts from other
// users (root included) are not its texts: they are refused with a clear message.
TEST(Startup, OnlyTheInstancesOwnUserReachesIt) {
    const std::optional<passwd> peer = PeerUser();
    if (!peer) GTEST_SKIP() << "needs root to make and become a second local user";
    ProgramFolder folder("bin", {"QUILLON.GDB"});
    ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
    const std::string home = folder.Root() + "/home";
    std::filesystem::create_directory(home);
    std::filesystem::copy_file(testsupport::BuildDir() + "/QUILLON.GDB", home + "/QUILLON.GDB");
    // The engine's lock files, which /tmp/firebird of root's runs would refuse (the unit
    // gives the service a /tmp of its own).
    const std::string locks = folder.Root() + "/firebird";
    std::filesystem::create_directory(locks);
    ASSERT_EQ(testsupport::Run("chown -R " + std::string(kPeerUser) + ": '" + home + "' '" + locks +
                               "' && chmod 0750 '" + home + "'"), 0);

    const auto asPeer = [&](const QStringList& arguments) {
        QStringList command = {"-u", kPeerUser, "--", QString::fromStdString(folder.Executable())};
        return command + arguments;
    };
    testsupport::Launch launch;
    launch.program = "runuser";
    launch.arguments = asPeer({"--headless"});
    launch.workingFolder = home;
    launch.environment.remove("LD_LIBRARY_PATH");
    launch.environment.remove("XDG_RUNTIME_DIR");
    launch.environment.insert("QUILLON_HOME", QString::fromStdString(home));
    launch.environment.insert("FIREBIRD_LOCK", QString::fromStdString(locks));
    ProgramProcess service(launch);
    ASSERT_TRUE(service.WaitForOutput(kReady)) << Joined(service.Output()) << Joined(service.Errors());

    // Root, with the same home: no instance of its own there.
    const Finished root = RunToEnd(folder, {"--send", "Exit"}, home);
    EXPECT_EQ(root.status, 1);
    EXPECT_TRUE(root.errors.join('\n').contains("Tavmere Quillon is not running for this user")) << Joined(root.errors);
    EXPECT_TRUE(service.StaysRunning(300));

    launch.arguments = asPeer({"--send", "Exit"});
    launch.workingFolder.clear();
    const Finished send = RunToEnd(launch, 30000);
    EXPECT_EQ(send.status, 0) << Joined(send.errors);
    EXPECT_EQ(service.WaitForExit(), 0) << Joined(service.Errors());
    // The command socket is gone with the instance; its lock file stays, for the owner only.
    struct stat st {};
    ASSERT_EQ(stat((home + "/" + InstanceFileName(home + "/quillon") + ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, peer->pw_uid);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
