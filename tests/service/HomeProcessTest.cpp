// A home as an operator gets one: `quillon --init-home [--demo]`, a start in a home without
// a settings database, a home copied elsewhere, and the command line's --version and
// missing display. Runs the build's program as real processes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>

#include <QRegularExpression>
#include <filesystem>
#include <functional>
#include <map>

#include "ProgramProcess.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    QString out, err;
};

// Lines as the program wrote them.
QString Text(const QStringList& lines) { return lines.isEmpty() ? QString() : lines.join('\n') + '\n'; }

// The program with exactly the environment given on top of PATH and HOME, its working
// folder `cwd`; `stop` (optional) says when to end it with SIGTERM.
Outcome Quillon(const QStringList& arguments, const std::map<QString, QString>& env,
            const std::string& cwd = "/", const std::function<bool()>& stop = {}) {
    testsupport::Launch launch;
    launch.program = testsupport::BuildDir() + "/quillon";
    launch.arguments = arguments;
    launch.workingFolder = cwd;
    launch.environment = QProcessEnvironment();
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const char* keep : {"PATH", "HOME", "TMPDIR", "XDG_RUNTIME_DIR"})
        if (system.contains(keep)) launch.environment.insert(keep, system.value(keep));
    for (const auto& [name, value] : env) launch.environment.insert(name, value);
    testsupport::ProgramProcess process(launch);
    if (stop) {
        process.WaitUntil(stop);
        process.Signal(SIGTERM);
    }
    Outcome run;
    run.status = process.WaitForExit();
    run.out = Text(process.Output());
    run.err = Text(process.Errors());
    return run;
}

std::map<QString, QString> Home(const std::string& home) {
    return {{"QUILLON_HOME", QString::fromStdString(home)}, {"QT_QPA_PLATFORM", "offscreen"}};
}

unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::size_t Entries(const std::string& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
}

}  // namespace

TEST(Home, InitHomeMakesThePrivateSettingsDatabaseOnceAndKeepsAnExistingOne) {
    testsupport::TempDir root;
    const std::string home = root.File("new/home");  // neither folder exists yet
    Outcome run = Quillon({"--init-home"}, Home(home));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const std::string settings = home + "/QUILLON.GDB";
    EXPECT_EQ(Mode(settings), 0600u);
    EXPECT_EQ(Mode(home), 0750u);
    EXPECT_TRUE(fs::exists(home + "/rules/demo.arp"));  // the editor's folder, with the samples
    EXPECT_FALSE(fs::exists(home + "/demo"));
    // Every option at its default, with a line on each; private like the database.
    const std::string ini = home + "/Quillon.ini";
    EXPECT_EQ(Mode(ini), 0600u);
    const std::string options = testsupport::ReadFile(ini);
    for (const char* key : {"\n[System]\n", "\nCommit per file=0\n", "\nLoad ledger=0\n", "\n[Security]\n"})
        EXPECT_NE(options.find(key), std::string::npos) << key << options;

    // A second run leaves the operator's database as it is, and says so.
    const auto written = fs::last_write_time(settings);
    run = Quillon({"--init-home", "--demo"}, Home(home));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.contains("exists already")) << run.out.toStdString();
    EXPECT_EQ(fs::last_write_time(settings), written);
    EXPECT_FALSE(fs::exists(home + "/demo"));

    for (const QStringList& wrong : {QStringList{"--init-home", "--all"}, QStringList{"--init-home", "--disabled"}}) {
        run = Quillon(wrong, Home(root.File("other")));
        EXPECT_EQ(run.status, 1) << wrong.join(' ').toStdString();
        EXPECT_FALSE(fs::exists(root.File("other/QUILLON.GDB")));
    }
    EXPECT_EQ(Quillon({"--init-home", "--demo", "--demo", "x"}, Home(root.File("other"))).status, 2);

    // An administrator's Quillon.ini in a new home is theirs: it stays as it is.
    const std::string kept = root.File("kept");
    fs::create_directories(kept);
    testsupport::WriteFile(kept + "/Quillon.ini", "[System]\nCommit per file=1\n");
    ASSERT_EQ(Quillon({"--init-home"}, Home(kept)).status, 0);
    EXPECT_EQ(testsupport::ReadFile(kept + "/Quillon.ini"), "[System]\nCommit per file=1\n");
}

TEST(Home, StartWithoutSettingsDatabaseNamesTheCommandAndMakesNone) {
    testsupport::TempDir home;
    const Outcome run = Quillon({"--headless"}, Home(home.Path()));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.contains("Run \"quillon --init-home\"")) << run.out.toStdString();
    EXPECT_FALSE(fs::exists(home.File("QUILLON.GDB")));
}

// The demo of a home, copied elsewhere, loads from and into the copy: its paths are
// relative to the home, whatever folder the service is started from. The level in dBm
// arrives as written in the sample (-39), not as milli-dB.
TEST(Home, CopiedDemoHomeLoadsItsOwnFilesWithTheLevelInDbm) {
    testsupport::TempDir root;
    const std::string made = root.File("made");
    ASSERT_EQ(Quillon({"--init-home", "--demo"}, Home(made)).status, 0);
    EXPECT_EQ(Entries(made + "/demo/in"), 3u);
    EXPECT_EQ(Mode(made + "/demo/DEMO.FDB"), 0600u);

    const std::string copy = root.File("copy");
    fs::copy(made, copy, fs::copy_options::recursive);
    const Outcome run = Quillon({"--headless"}, Home(copy), root.Path(),
                            [&] { return Entries(copy + "/demo/done") == 3; });
    ASSERT_EQ(Entries(copy + "/demo/done"), 3u) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Entries(made + "/demo/in"), 3u);  // the original is untouched

    const std::string out = root.File("rows.txt");
    ASSERT_EQ(testsupport::Run("echo \"SELECT 'LEVEL=' || LEVEL_DBM FROM MEASUREMENT WHERE "
                               "MEASURED_AT = '2026-12-11 11:00:00';\" | isql-fb -q -user SYSDBA "
                               "-password x '" + copy + "/demo/DEMO.FDB' > '" + out + "'"),
              0);
    const std::string rows = testsupport::ReadFile(out);
    EXPECT_NE(rows.find("LEVEL=-39"), std::string::npos) << rows;
}

TEST(CommandLine, VersionNamesTheProgramQtAndBothClientLibraries) {
    const Outcome run = Quillon({"--version"}, {});  // no display needed
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    EXPECT_EQ(lines[0], "Tavmere Quillon 1.0");
    EXPECT_EQ(lines[1], QString("Qt ") + qVersion());
    EXPECT_TRUE(lines[2].contains(QRegularExpression("^Firebird client .*\\d+\\.\\d+"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(QRegularExpression("^MariaDB Connector/C \\d+\\.\\d+"))) << lines[3].toStdString();
}

TEST(CommandLine, WindowWithoutDisplaySaysSoAndExitsTwo) {
    const QString line = "quillon: no display; run \"quillon --headless\" for the service form\n";
    // Nothing names a display; then one is named that nobody serves.
    for (const std::map<QString, QString>& env :
         {std::map<QString, QString>{}, std::map<QString, QString>{{"DISPLAY", ":87"}}}) {
        testsupport::TempDir home;
        auto withHome = env;
        withHome["QUILLON_HOME"] = QString::fromStdString(home.Path());
        const Outcome run = Quillon({}, withHome);
        EXPECT_EQ(run.status, 2);
        // Qt's own reason for an unreachable display may come first: it says which one.
        if (env.empty()) EXPECT_EQ(run.err, line);
        else EXPECT_TRUE(run.err.endsWith(line)) << run.err.toStdString();
    }
}
