// A reload where two channels carry the same description (nothing in the settings database
// forbids it): each running channel answers for one row, so changing one of them leaves
// the other running. Runs the build's program as a real process in a home made with
// --init-home --demo, changed with isql-fb beside it as an operator does.
#include <gtest/gtest.h>
#include <signal.h>

#include <QRegularExpression>
#include <filesystem>

#include "ProgramProcess.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

class Home {
public:
    // root_ is declared before home_, so it is built first and home_ can take a path from it;
    // swapping the two fields would read an unbuilt TempDir.
    Home() : home_(root_.File("home")) {
        // The system environment is kept, so PATH still finds isql-fb; the home, lock folder,
        // engine root and ISC_USER and ISC_PASSWORD are then set for every process launched from
        // this home.
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("QUILLON_HOME", QString::fromStdString(home_));
        environment_.insert("FIREBIRD_LOCK", QString::fromStdString(home_ + "/.firebird"));
        environment_.insert("FIREBIRD", QString::fromStdString(testsupport::BuildDir() + "/firebird"));
        environment_.insert("ISC_USER", "SYSDBA");
        environment_.insert("ISC_PASSWORD", "plumtrees");
    }
    const std::string& Path() const { return home_; }

    // `program` in this home's environment.
    testsupport::Launch Launch(const std::string& program, const QStringList& arguments) const {
        testsupport::Launch launch;
        launch.program = program;
        launch.arguments = arguments;
        launch.environment = environment_;
        return launch;
    }
    // Pipes `statements` to isql-fb on the home's QUILLON.GDB through standard input and gives
    // back its exit status, which the test expects to be 0.
    int Sql(const std::string& statements) const {
        testsupport::Launch isql = Launch("isql-fb", {"-q", "-b", QString::fromStdString(home_ + "/QUILLON.GDB")});
        isql.input = QByteArray::fromStdString(statements);
        return testsupport::RunToEnd(isql).status;
    }
    // The headless service, run with the home as its working folder.
    testsupport::Launch Service() const {
        testsupport::Launch quillon = Launch(testsupport::BuildDir() + "/quillon", {"--headless"});
        quillon.workingFolder = home_;
        return quillon;
    }

private:
    testsupport::TempDir root_;
    std::string home_;
    QProcessEnvironment environment_;
};

std::string Joined(const QStringList& lines) { return lines.join('\n').toStdString(); }

TEST(ReloadSameName, ChangingOneOfTwoChannelsOfOneNameLeavesTheOtherRunning) {
    // The FIREBIRD variable set in Home points at this engine root, so without it neither isql-fb
    // nor the service can be run as this test needs.
    if (!fs::exists(testsupport::BuildDir() + "/firebird/firebird.conf")) GTEST_SKIP() << "no shared engine root built";
    const Home home;
    ASSERT_EQ(testsupport::RunToEnd(home.Launch(testsupport::BuildDir() + "/quillon", {"--init-home", "--demo"})).status, 0);
    fs::create_directories(home.Path() + "/demo/in2");
    fs::create_directories(home.Path() + "/demo/done2");
    // Copies row 1 as row 2 with the same DESCRIPTION but its own scanned and processed folders,
    // which were made just above.
    ASSERT_EQ(home.Sql("INSERT INTO CHANNEL_SETTING SELECT 2, DESCRIPTION, 'demo/in2/', 'demo/done2/', "
                       "FILE_EXTENSION, FILE_NAME_STARTS_WITH, FILE_NAME_ENDS_WITH, DISABLED, SCAN_INTERVAL, "
                       "LOGGED, RULE_FILE, DB_TYPE, DB_SERVER_NAME, DB_NAME, DB_USER_NAME, DB_PASSWORD "
                       "FROM CHANNEL_SETTING WHERE ID = 1;\nCOMMIT;\n"), 0);

    testsupport::ProgramProcess quillon(home.Service());
    // The settings are changed only after the first start, so that the SIGHUP below reloads a
    // running set instead of being part of the start.
    ASSERT_TRUE(quillon.WaitForOutput("All enabled channels successfully started!")) << Joined(quillon.Output());
    // Only row 2 changes; the expected summary of 1 changed and 1 unchanged shows that the reload
    // matched the rows one by one and not by their shared name.
    ASSERT_EQ(home.Sql("UPDATE CHANNEL_SETTING SET SCAN_INTERVAL = 300 WHERE ID = 2;\nCOMMIT;\n"), 0);
    quillon.Signal(SIGHUP);
    ASSERT_TRUE(quillon.WaitForOutput("Settings reloaded: ")) << Joined(quillon.Output());
    const QStringList out = quillon.Output();
    EXPECT_FALSE(out.filter(QRegularExpression("Channel \"Demo\" changed: Scan Interval\\.$")).isEmpty()) << Joined(out);
    EXPECT_FALSE(out.filter("Settings reloaded: 1 changed, 0 added, 0 removed, 1 unchanged.").isEmpty()) << Joined(out);

    // Both channels take files after the reload.
    testsupport::WriteFile(home.Path() + "/demo/in/one.txt", "2026-12-11 10:00:00;CH01;2.4GHz;-50dBm;12 V\n");
    // One file per folder, so that each of the two channels has to prove it still takes files
    // after the reload.
    testsupport::WriteFile(home.Path() + "/demo/in2/two.txt", "2026-12-11 10:00:00;CH02;2.4GHz;-50dBm;12 V\n");
    EXPECT_TRUE(quillon.WaitForOutput("Completed processing file \"demo/in/one.txt\"")) << Joined(quillon.Output());
    EXPECT_TRUE(quillon.WaitForOutput("Completed processing file \"demo/in2/two.txt\"")) << Joined(quillon.Output());
    quillon.Signal(SIGTERM);
    // A SIGTERM is expected to end the program with status 0.
    EXPECT_EQ(quillon.WaitForExit(), 0);
}

}  // namespace
