// The start-up line of the metrics server names the address an operator can open, for
// every form `[System]` "Metrics address" takes. Runs the build's program as a real
// process in a home made with --init-home.
#include <gtest/gtest.h>

#include <signal.h>

#include <QTcpServer>

#include "ProgramProcess.h"
#include "TestSupport.h"

namespace {

int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The first monitor line of `quillon --headless` in `home` that holds `text`; empty when
// none came within 30 s. The process is ended with SIGTERM either way.
QString HeadlessLine(const std::string& home, const QString& text) {
    testsupport::Launch launch;
    launch.program = testsupport::BuildDir() + "/quillon";
    launch.arguments = {"--headless"};
    launch.workingFolder = home;
    launch.environment = QProcessEnvironment();
    launch.environment.insert("PATH", QProcessEnvironment::systemEnvironment().value("PATH"));
    launch.environment.insert("QUILLON_HOME", QString::fromStdString(home));
    launch.environment.insert("FIREBIRD_LOCK", QString::fromStdString(home + "/.firebird"));
    testsupport::ProgramProcess quillon(launch);
    QString found;
    quillon.WaitUntil([&] {
        for (const QString& line : quillon.Output())
            if (line.contains(text)) found = line;
        return !found.isEmpty();
    });
    quillon.Signal(SIGTERM);
    quillon.WaitForExit();
    return found;
}

struct AddressCase {
    const char* configured;  // with PORT for the port
    const char* url;         // what the line names
};

TEST(MetricsAddress, TheStartUpLineNamesTheURLItServes) {
    testsupport::TempDir root;
    const std::string home = root.File("home");
    testsupport::Launch init;
    init.program = testsupport::BuildDir() + "/quillon";
    init.arguments = {"--init-home"};
    init.environment.insert("QUILLON_HOME", QString::fromStdString(home));
    init.environment.insert("FIREBIRD_LOCK", QString::fromStdString(home + "/.firebird"));
    const testsupport::Finished made = testsupport::RunToEnd(init);
    ASSERT_EQ(made.status, 0) << made.errors.join('\n').toStdString();

    const AddressCase cases[] = {
        {"PORT", "http://127.0.0.1:PORT/metrics"},  // a bare port is one on loopback
        {":PORT", "http://127.0.0.1:PORT/metrics"},
        {"127.0.0.1:PORT", "http://127.0.0.1:PORT/metrics"},
        {"[::1]:PORT", "http://[::1]:PORT/metrics"},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.configured);
        const QString port = QString::number(FreePort());
        const QString configured = QString(c.configured).replace("PORT", port);
        testsupport::WriteFile(home + "/Quillon.ini", "[System]\nMetrics address=" + configured.toStdString() + "\n");
        const QString line = HeadlessLine(home, "Metrics ");
        EXPECT_TRUE(line.endsWith("Metrics served on " + QString(c.url).replace("PORT", port) + " and /health."))
            << line.toStdString();
    }
}

}  // namespace
