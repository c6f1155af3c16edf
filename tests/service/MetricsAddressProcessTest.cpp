// The start-up line of the metrics server names the address an operator can open, for
// every form `[System]` "Metrics address" takes. Runs the build's program as a real
// process in a home made with --init-home.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>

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
    QProcessEnvironment env;
    env.insert("PATH", QProcessEnvironment::systemEnvironment().value("PATH"));
    env.insert("QUILLON_HOME", QString::fromStdString(home));
    env.insert("FIREBIRD_LOCK", QString::fromStdString(home + "/.firebird"));
    QProcess quillon;
    quillon.setProcessEnvironment(env);
    quillon.setWorkingDirectory(QString::fromStdString(home));
    quillon.start(QString::fromStdString(testsupport::BuildDir() + "/quillon"), {"--headless"});
    QString out, found;
    QDeadlineTimer deadline(30000);
    while (found.isEmpty() && !deadline.hasExpired() && quillon.state() != QProcess::NotRunning) {
        quillon.waitForReadyRead(100);
        out += QString::fromUtf8(quillon.readAllStandardOutput());
        for (const QString& line : out.split('\n'))
            if (line.contains(text)) found = line;
    }
    quillon.terminate();
    quillon.waitForFinished(30000);
    return found;
}

struct AddressCase {
    const char* configured;  // with PORT for the port
    const char* url;         // what the line names
};

TEST(MetricsAddress, TheStartUpLineNamesTheURLItServes) {
    testsupport::TempDir root;
    const std::string home = root.File("home");
    QProcess init;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUILLON_HOME", QString::fromStdString(home));
    env.insert("FIREBIRD_LOCK", QString::fromStdString(home + "/.firebird"));
    init.setProcessEnvironment(env);
    init.start(QString::fromStdString(testsupport::BuildDir() + "/quillon"), {"--init-home"});
    ASSERT_TRUE(init.waitForFinished(60000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();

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
