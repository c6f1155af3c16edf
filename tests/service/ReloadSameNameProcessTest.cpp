// A reload where two channels carry the same description (nothing in the settings database
// forbids it): each running channel answers for one row, so changing one of them leaves
// the other running. Runs the build's program as a real process in a home made with
// --init-home --demo, changed with isql-fb beside it as an operator does.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <filesystem>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

class Home {
public:
    Home() : home_(root_.File("home")) {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("QUILLON_HOME", QString::fromStdString(home_));
        environment_.insert("FIREBIRD_LOCK", QString::fromStdString(home_ + "/.firebird"));
        environment_.insert("FIREBIRD", QString::fromStdString(testsupport::BuildDir() + "/firebird"));
        environment_.insert("ISC_USER", "SYSDBA");
        environment_.insert("ISC_PASSWORD", "plumtrees");
    }
    const std::string& Path() const { return home_; }

    int Run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) const {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.start(program, arguments);
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(60000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    int Sql(const std::string& statements) const {
        return Run("isql-fb", {"-q", "-b", QString::fromStdString(home_ + "/QUILLON.GDB")},
                   QByteArray::fromStdString(statements));
    }
    void Start(QProcess& quillon) const {
        quillon.setProcessEnvironment(environment_);
        quillon.setWorkingDirectory(QString::fromStdString(home_));
        quillon.start(QString::fromStdString(testsupport::BuildDir() + "/quillon"), {"--headless"});
    }

private:
    testsupport::TempDir root_;
    std::string home_;
    QProcessEnvironment environment_;
};

// Waits up to 30 s for `text` in the output read so far (kept in `out`).
bool WaitFor(QProcess& quillon, QString& out, const QString& text) {
    QDeadlineTimer deadline(30000);
    while (!out.contains(text) && !deadline.hasExpired() && quillon.state() != QProcess::NotRunning) {
        quillon.waitForReadyRead(100);
        out += QString::fromUtf8(quillon.readAllStandardOutput());
    }
    return out.contains(text);
}

TEST(ReloadSameName, ChangingOneOfTwoChannelsOfOneNameLeavesTheOtherRunning) {
    if (!fs::exists(testsupport::BuildDir() + "/firebird/firebird.conf")) GTEST_SKIP() << "no shared engine root built";
    const Home home;
    ASSERT_EQ(home.Run(QString::fromStdString(testsupport::BuildDir() + "/quillon"), {"--init-home", "--demo"}), 0);
    fs::create_directories(home.Path() + "/demo/in2");
    fs::create_directories(home.Path() + "/demo/done2");
    ASSERT_EQ(home.Sql("INSERT INTO CHANNEL_SETTING SELECT 2, DESCRIPTION, 'demo/in2/', 'demo/done2/', "
                       "FILE_EXTENSION, FILE_NAME_STARTS_WITH, FILE_NAME_ENDS_WITH, DISABLED, SCAN_INTERVAL, "
                       "LOGGED, RULE_FILE, DB_TYPE, DB_SERVER_NAME, DB_NAME, DB_USER_NAME, DB_PASSWORD "
                       "FROM CHANNEL_SETTING WHERE ID = 1;\nCOMMIT;\n"), 0);

    QProcess quillon;
    home.Start(quillon);
    QString out;
    ASSERT_TRUE(WaitFor(quillon, out, "All enabled channels successfully started!")) << out.toStdString();
    ASSERT_EQ(home.Sql("UPDATE CHANNEL_SETTING SET SCAN_INTERVAL = 300 WHERE ID = 2;\nCOMMIT;\n"), 0);
    ::kill(static_cast<pid_t>(quillon.processId()), SIGHUP);
    ASSERT_TRUE(WaitFor(quillon, out, "Settings reloaded: ")) << out.toStdString();
    EXPECT_TRUE(out.contains("Channel \"Demo\" changed: Scan Interval.\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("Settings reloaded: 1 changed, 0 added, 0 removed, 1 unchanged.")) << out.toStdString();

    // Both channels take files after the reload.
    testsupport::WriteFile(home.Path() + "/demo/in/one.txt", "2026-12-11 10:00:00;CH01;2.4GHz;-50dBm;12 V\n");
    testsupport::WriteFile(home.Path() + "/demo/in2/two.txt", "2026-12-11 10:00:00;CH02;2.4GHz;-50dBm;12 V\n");
    EXPECT_TRUE(WaitFor(quillon, out, "Completed processing file \"demo/in/one.txt\"")) << out.toStdString();
    EXPECT_TRUE(WaitFor(quillon, out, "Completed processing file \"demo/in2/two.txt\"")) << out.toStdString();
    quillon.terminate();
    ASSERT_TRUE(quillon.waitForFinished(30000));
    EXPECT_EQ(quillon.exitCode(), 0);
}

}  // namespace
