// The connection test of the channel settings dialog against the test MariaDB server, a
// Firebird file, a closed port and a server that keeps the dialog waiting: the animation
// plays and the dialog keeps painting while ConnectDB runs, and the test connection is
// always closed again, also when the dialog is closed or destroyed meanwhile.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "ChannelSettingsList.h"
#include "ChannelSettingDialog.h"
#include "ExePath.h"
#include "TestSupport.h"
#include "UiScript.h"
#include "WaitFor.h"
#include "tvDaHeader.h"

using namespace quillon;

namespace fs = std::filesystem;
using testsupport::UiScript;

namespace {

// The dialog's result texts; kFailed is only the first line of a failure, because a failure adds
// the database's reason after it.
const char* kPassed = "Connection Test PASSED!";
const char* kFailed = "Connection Test FAILED!";

// The failure box: the described line, then the database's own reason as the second line.
void ExpectFailedWithReason(const std::string& text, const char* reasonPart) {
    // "Connection Test FAILED!" plus CRLF is 25 characters, so the reason is searched for from
    // index 25 on and can never match inside the headline itself.
    const std::string first = std::string(kFailed) + "\r\n";
    // ASSERT here returns only from this helper, which skips the reason check when the headline
    // differs; the calling test goes on.
    ASSERT_EQ(text.substr(0, first.size()), first) << text;
    EXPECT_NE(text.find(reasonPart, first.size()), std::string::npos) << text;
}

int ListeningSocket(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // getsockname must come after bind: before it the socket has no port and the read-back would
    // give 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

// A loopback port that nobody listens on.
int ClosedPort() {
    // The kernel hands out a free port and the listener is closed at once, so a connect to it is
    // refused unless something else binds the port meanwhile.
    int port = 0;
    const int fd = ListeningSocket(&port);
    ::close(fd);
    return port;
}

// Holds the first connection to its port until Release(), then passes it on to the target
// port byte for byte: a server that keeps a client waiting as long as the test wishes.
class HeldServer {
public:
    // The listening socket is opened before the thread starts, so Run polls a ready descriptor and
    // Port() is valid as soon as the constructor returns.
    explicit HeldServer(int targetPort) : target_(targetPort) {
        listen_ = ListeningSocket(&port_);
        thread_ = std::thread([this] { Run(); });
    }
    // Release comes first so a Run stuck in the hold loop can go on; stop_ then ends the accept
    // loop or Pump within one 10 ms poll, and the join comes before closing the socket the thread
    // polls.
    ~HeldServer() {
        Release();
        stop_ = true;
        thread_.join();
        if (listen_ >= 0) ::close(listen_);
    }
    int Port() const { return port_; }
    // Becomes true once a client is accepted and nothing is forwarded yet; tests wait on it to
    // know the dialog's connect is in flight.
    bool Holding() const { return holding_; }
    void Release() { released_ = true; }

private:
    // Polls with a 10 ms timeout so stop_ is checked between waits; it accepts only the first
    // client, and later connects stay in the backlog.
    void Run() {
        int client = -1;
        while (!stop_ && client < 0) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 10) == 1) client = ::accept(listen_, nullptr, nullptr);
        }
        if (client < 0) return;
        // The client is connected but receives no bytes; a MariaDB client waits for the server's
        // greeting, so its connect hangs here.
        holding_ = true;
        while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Only after Release is the real target contacted; if that connect fails, the client is
        // closed without any data and its connect fails.
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(target_));
        if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            Pump(client, server);
        if (server >= 0) ::close(server);
        ::close(client);
    }
    // Copies both ways: ready index 0 reads from a and writes to b, index 1 reads from b and
    // writes to a. It ends on a closed side (read returns 0), a read error, a short write, or
    // stop_.
    void Pump(int a, int b) {
        char buffer[16384];
        while (!stop_) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            // A timeout or poll error just loops again, so stop_ is seen at least every 10 ms.
            if (::poll(p, 2, 10) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                // POLLHUP and POLLERR also lead to a read, which then returns 0 or -1 and ends the
                // pump.
                if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
                if (n <= 0 || ::write(i == 0 ? b : a, buffer, static_cast<size_t>(n)) != n) return;
            }
        }
    }

    int target_;
    int port_ = 0;
    int listen_ = -1;
    // Atomic because the test thread and Run read and write these flags concurrently.
    std::atomic<bool> released_{false}, stop_{false}, holding_{false};
    std::thread thread_;
};

// The test MariaDB server with a schema of this process that only the dialog connects to,
// so that the connections to it are the dialog's.
class MariaDbTarget {
public:
    // False means no test server is configured, which the tests turn into a skip. The schema
    // carries the process id, e.g. pid 4711 gives "quillon_dlg_4711", and the admin session
    // connects to the configured database, not to the schema, so it does not count in Connections.
    bool Open() {
        const auto t = testsupport::TestMySql();
        if (!t) return false;
        target_ = *t;
        schema_ = "quillon_dlg_" + std::to_string(::getpid());
        admin_ = tvDa::ConnectDB(t->database.c_str(), t->user.c_str(), t->password.c_str(), nullptr);
        // EXPECT records a failed admin connect as a failure while Open still returns false.
        EXPECT_GE(admin_, 0) << t->database;
        return admin_ >= 0 &&
               tvDa::UpdateRecords(admin_, ("CREATE DATABASE IF NOT EXISTS " + schema_).c_str()) >= 0;
    }
    // Cleans up only when the admin connection opened; the schema is dropped before that
    // connection is closed.
    ~MariaDbTarget() {
        if (admin_ < 0) return;
        tvDa::UpdateRecords(admin_, ("DROP DATABASE IF EXISTS " + schema_).c_str());
        tvDa::DisconnectDB(admin_);
    }
    // The dialog's entries for this server, through `port` (the server's own by default).
    void Fill(TfrmChannelSetting& d, int port = 0) const {
        d.findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(0);
        d.findChild<QLineEdit*>("edtDBServerName")->setText(QString::fromStdString(target_.host + "/" +
                                                          std::to_string(port ? port : target_.port)));
        d.findChild<QLineEdit*>("edtDBName")->setText(QString::fromStdString(schema_));
        d.findChild<QLineEdit*>("edtDBUserName")->setText(QString::fromStdString(target_.user));
        d.findChild<QLineEdit*>("edtDBPassword")->setText(QString::fromStdString(target_.password));
    }
    int Port() const { return target_.port; }
    // Sessions of the server that use the schema.
    int64_t Connections() const {
        // Counts PROCESSLIST rows whose current database is the schema; -1 stays when the query
        // does not return 1 or the field is not read.
        TvDataSet* ds = nullptr;
        const std::string sql =
            "SELECT COUNT(*) AS N FROM information_schema.PROCESSLIST WHERE DB = '" + schema_ + "'";
        int64_t n = -1;
        if (tvDa::QueryRecords(admin_, sql.c_str(), &ds) == 1) ds->FieldAsInteger("N", &n);
        tvDa::FreeDataSet(ds);
        return n;
    }
    // Waits until the server has let the closed sessions go.
    bool NoConnectionsLeft() const {
        // A -1 from a failed query counts as not done; after 3000 ms without reaching 0 it returns
        // false.
        return testsupport::WaitFor([this] { return Connections() == 0; }, 3000);
    }

private:
    testsupport::MySqlTarget target_;
    std::string schema_;
    // -1 marks that no admin connection exists; the destructor checks it.
    int32_t admin_ = -1;
};

class ConnectionTest : public testing::Test {
protected:
    // Each test gets a fresh dialog over an empty channel list; it is shown so that the isVisible
    // checks are meaningful.
    void SetUp() override {
        dialog_ = std::make_unique<TfrmChannelSetting>(channels_);
        dialog_->show();
    }
    // While a test runs: the animation plays, every button waits.
    void ExpectRunning() {
        TfrmChannelSetting& d = *dialog_;
        EXPECT_TRUE(d.Testing());
        EXPECT_TRUE(d.findChild<QLabel*>("Animate1")->isVisible());
        ASSERT_NE(d.findChild<QLabel*>("Animate1")->movie(), nullptr);
        EXPECT_EQ(d.findChild<QLabel*>("Animate1")->movie()->state(), QMovie::Running);
        // All six buttons, including the three browse buttons, must be disabled while running;
        // ExpectIdle checks only that three of them come back.
        for (QPushButton* b : {d.findChild<QPushButton*>("btnBrowseScript"), d.findChild<QPushButton*>("btnBrowse"), d.findChild<QPushButton*>("btnBrowseProcessed"), d.findChild<QPushButton*>("btnTest"),
                               d.findChild<QPushButton*>("bbOK"), d.findChild<QPushButton*>("bbnCancel")})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    void ExpectIdle() {
        TfrmChannelSetting& d = *dialog_;
        EXPECT_FALSE(d.Testing());
        EXPECT_FALSE(d.findChild<QLabel*>("Animate1")->isVisible());
        for (QPushButton* b : {d.findChild<QPushButton*>("btnTest"), d.findChild<QPushButton*>("bbOK"), d.findChild<QPushButton*>("bbnCancel")}) EXPECT_TRUE(b->isEnabled());
    }
    // Presses Test Connection; the box it ends with is answered and its text returned.
    std::string RunTest(const std::function<void()>& whileBoxShows = {}) {
        // The script is set up before the click so it is ready for the result box. whileBoxShows
        // runs while that box is open, letting a caller inspect the server before the box is
        // answered.
        std::string text;
        UiScript script;
        script.OnWindow("ShowMsg", [&](QWidget*) {
            if (whileBoxShows) whileBoxShows();
        });
        script.Answer(QMessageBox::Ok, &text);
        dialog_->findChild<QPushButton*>("btnTest")->click();
        // Checked right after click(), so the click must return while the test still runs; the
        // result arrives later through the event loop.
        ExpectRunning();
        EXPECT_TRUE(testsupport::WaitFor([&] { return script.Done(); }, 15000));
        ExpectIdle();
        return text;
    }

    ChannelSettingsList channels_;
    std::unique_ptr<TfrmChannelSetting> dialog_;
};

// Each case starts from complete entries, with type 1 and a closed port, and removes exactly one.
// The box must be finished when click() returns, so no connect was started and the dialog never
// entered the running state.
TEST_F(ConnectionTest, IncompleteRepositoryEntriesAttemptNothing) {
    const std::vector<std::pair<const char*, std::function<void(TfrmChannelSetting&)>>> cases = {
        {"no type", [](TfrmChannelSetting& d) { d.findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(-1); }},
        {"no server", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDBServerName")->clear(); }},
        {"no database", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDBName")->clear(); }},
        {"no user", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDBUserName")->clear(); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        // Reset on every pass because the previous case removed one entry.
        dialog_->findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(1);
        dialog_->findChild<QLineEdit*>("edtDBServerName")->setText("127.0.0.1/" + QString::number(ClosedPort()));
        dialog_->findChild<QLineEdit*>("edtDBName")->setText("x");
        dialog_->findChild<QLineEdit*>("edtDBUserName")->setText("u");
        change(*dialog_);
        std::string text;
        UiScript script;
        script.Answer(QMessageBox::Ok, &text);
        dialog_->findChild<QPushButton*>("btnTest")->click();
        script.ExpectFinished();
        EXPECT_EQ(text, "Please enter the settings for Data Repository first!");
        ExpectIdle();
    }
}

TEST_F(ConnectionTest, MariaDbPassesAndTheConnectionIsClosedAgain) {
    MariaDbTarget db;
    if (!db.Open()) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    db.Fill(*dialog_);
    int64_t whileShown = -1;
    // Counted while the result box is open; 1 means only the dialog's session uses the schema,
    // since the admin session sits in another database.
    EXPECT_EQ(RunTest([&] { whileShown = db.Connections(); }), kPassed);
    EXPECT_EQ(whileShown, 1);  // the count sees the dialog's connection
    EXPECT_TRUE(db.NoConnectionsLeft()) << db.Connections();
    // The entries are the dialog's: nothing else changed.
    EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtDBUserName")->text().toStdString(), testsupport::TestMySql()->user);
}

// "127.0.0.1:port" once lost its port to the database name and failed.
TEST_F(ConnectionTest, MariaDbPassesWithTheServerTypedAsHostColonPort) {
    MariaDbTarget db;
    if (!db.Open()) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    db.Fill(*dialog_);
    dialog_->findChild<QLineEdit*>("edtDBServerName")->setText(dialog_->findChild<QLineEdit*>("edtDBServerName")->text().replace('/', ':'));
    EXPECT_EQ(RunTest(), kPassed);
    EXPECT_TRUE(db.NoConnectionsLeft()) << db.Connections();
}

// Index 1 with server "embedded" selects a Firebird file; the password field stays empty.
TEST_F(ConnectionTest, FirebirdFileWithAnEmptyPasswordPasses) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::CreateFirebirdDatabase(dir.File("repo.fdb")));
    dialog_->findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(1);
    dialog_->findChild<QLineEdit*>("edtDBServerName")->setText("embedded");
    dialog_->findChild<QLineEdit*>("edtDBName")->setText(QString::fromStdString(dir.File("repo.fdb")));
    dialog_->findChild<QLineEdit*>("edtDBUserName")->setText("SYSDBA");
    EXPECT_EQ(RunTest(), kPassed);
}

TEST_F(ConnectionTest, ClosedPortFails) {
    dialog_->findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(0);
    dialog_->findChild<QLineEdit*>("edtDBServerName")->setText("127.0.0.1/" + QString::number(ClosedPort()));
    dialog_->findChild<QLineEdit*>("edtDBName")->setText("quillon_test");
    dialog_->findChild<QLineEdit*>("edtDBUserName")->setText("quillon");
    // The refused connect must show up with "connect" in the reason line.
    ExpectFailedWithReason(RunTest(), "connect");
}

TEST_F(ConnectionTest, MissingFirebirdFileFailsWithItsPath) {
    testsupport::TempDir dir;
    dialog_->findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(1);
    dialog_->findChild<QLineEdit*>("edtDBServerName")->setText("embedded");
    dialog_->findChild<QLineEdit*>("edtDBName")->setText(QString::fromStdString(dir.File("none.fdb")));
    dialog_->findChild<QLineEdit*>("edtDBUserName")->setText("SYSDBA");
    // The reason line must name the missing file.
    ExpectFailedWithReason(RunTest(), "none.fdb");
}

// The held server keeps ConnectDB waiting, so the running state lasts exactly until Release.
TEST_F(ConnectionTest, TheDialogPaintsAndTheAnimationPlaysWhileConnecting) {
    MariaDbTarget db;
    if (!db.Open()) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    HeldServer held(db.Port());
    db.Fill(*dialog_, held.Port());
    std::string text;
    UiScript script;
    script.Answer(QMessageBox::Ok, &text);
    dialog_->findChild<QPushButton*>("btnTest")->click();
    // Measuring starts only once the dialog's connect has reached the held server.
    ASSERT_TRUE(testsupport::WaitFor([&] { return held.Holding(); }, 5000));

    QMovie* movie = dialog_->findChild<QLabel*>("Animate1")->movie();
    const int firstFrame = movie->currentFrameNumber();
    int paints = 0;
    // Counts paint events of the label and returns false, so each event still reaches the label.
    struct PaintCounter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++*count;
            return false;
        }
    } counter;
    counter.count = &paints;
    dialog_->findChild<QLabel*>("Animate1")->installEventFilter(&counter);
    // The main thread is free while ConnectDB waits for the server: the animation plays.
    EXPECT_TRUE(testsupport::WaitFor([&] { return paints >= 2 && movie->currentFrameNumber() != firstFrame; }, 5000));
    // Removed before counter leaves scope, so the label never calls a destroyed filter.
    dialog_->findChild<QLabel*>("Animate1")->removeEventFilter(&counter);
    ExpectRunning();
    EXPECT_NE(movie->currentFrameNumber(), firstFrame);
    EXPECT_GE(paints, 2);
    // Enter takes no disabled default button.
    QTest::keyClick(dialog_.get(), Qt::Key_Return);
    // Still visible: Return did not accept the dialog while OK was disabled.
    EXPECT_TRUE(dialog_->isVisible());

    // Forwarding to the real server lets ConnectDB finish, so the test ends with PASSED.
    held.Release();
    EXPECT_TRUE(testsupport::WaitFor([&] { return script.Done(); }, 15000));
    EXPECT_EQ(text, kPassed);
    ExpectIdle();
    EXPECT_TRUE(db.NoConnectionsLeft());
}

TEST_F(ConnectionTest, ClosedOrDestroyedWhileConnectingLeavesNoConnection) {
    MariaDbTarget db;
    if (!db.Open()) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    // false only rejects the dialog and lets the test finish; true also destroys the dialog while
    // ConnectDB is still waiting.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        // Replaces SetUp's dialog, or the previous round's, so each round starts idle.
        dialog_ = std::make_unique<TfrmChannelSetting>(channels_);
        dialog_->show();
        // Declared inside the loop: its destructor joins its thread at the end of each round.
        HeldServer held(db.Port());
        db.Fill(*dialog_, held.Port());
        UiScript script;
        // No text pointer is passed; the box is expected never to show.
        script.Answer(QMessageBox::Ok);
        dialog_->findChild<QPushButton*>("btnTest")->click();
        ASSERT_TRUE(testsupport::WaitFor([&] { return held.Holding(); }, 5000));
        dialog_->reject();  // Esc or the close box
        EXPECT_FALSE(dialog_->isVisible());
        held.Release();
        if (destroy) {
            dialog_.reset();  // waits for ConnectDB and closes what it opened
        } else {
            // After Testing turns false, 50 ms of event processing gives any queued result box its
            // chance to show before Done is checked.
            EXPECT_TRUE(testsupport::WaitFor([&] { return !dialog_->Testing(); }, 15000));
            testsupport::Pump(50);
        }
        EXPECT_FALSE(script.Done()) << "nobody is told about a closed dialog's test";
        EXPECT_TRUE(db.NoConnectionsLeft()) << db.Connections();
    }
}

TEST_F(ConnectionTest, WithoutTheAnimationTheTestStillRuns) {
    // Server.gif next to the executable is moved aside only while the dialog is constructed and
    // then put back, so later tests find it again.
    const std::string picture = ExePath() + "Server.gif";
    fs::rename(picture, picture + ".parked");
    dialog_ = std::make_unique<TfrmChannelSetting>(channels_);
    fs::rename(picture + ".parked", picture);
    dialog_->show();
    dialog_->findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(0);
    dialog_->findChild<QLineEdit*>("edtDBServerName")->setText("127.0.0.1/" + QString::number(ClosedPort()));
    dialog_->findChild<QLineEdit*>("edtDBName")->setText("quillon_test");
    dialog_->findChild<QLineEdit*>("edtDBUserName")->setText("quillon");
    std::string text;
    UiScript script;
    script.Answer(QMessageBox::Ok, &text);
    dialog_->findChild<QPushButton*>("btnTest")->click();
    EXPECT_TRUE(dialog_->findChild<QLabel*>("Animate1")->isVisible());
    // Without the movie the label shows this text instead, and the test must still run to its
    // result.
    EXPECT_EQ(dialog_->findChild<QLabel*>("Animate1")->text(), "Connecting...");
    EXPECT_TRUE(testsupport::WaitFor([&] { return script.Done(); }, 15000));
    ExpectFailedWithReason(text, "connect");
    EXPECT_FALSE(dialog_->findChild<QLabel*>("Animate1")->isVisible());
}

}  // namespace
