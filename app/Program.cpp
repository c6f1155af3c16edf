#include "Program.h"

#include <signal.h>

#include <QApplication>
#include <QCoreApplication>
#include <memory>

#include "FamilyLibraries.h"
#include "FirebirdSharedMode.h"
#include "HeadlessRunner.h"
#include "InstanceAnswers.h"
#include "InstanceClient.h"
#include "MainWindow.h"
#include "MetricsPages.h"
#include "ProgramMessage.h"
#include "ShutdownSignals.h"
#include "SingleInstance.h"
#include "tvGeneralApi.h"

namespace quillon {

namespace {

void NameApplication() { QCoreApplication::setApplicationName("Tavmere Quillon"); }

// The guard for this program folder; null after telling the operator why not: another
// instance runs (`status` kExitAlreadyRunning), or the name could not be taken at all
// (kExitFailure; then nothing runs, so "already running" would send the operator looking
// for an instance that is not there).
std::unique_ptr<SingleInstanceGuard> TakeGuard(int& status) {
    auto guard = std::make_unique<SingleInstanceGuard>(InstanceName(InstanceProgramPath()));
    if (guard->Acquire()) return guard;
    if (!guard->Error().empty()) {
        ShowMessage("Tavmere Quillon cannot start: the instance name could not be taken: " + guard->Error(),
                    tvMsgError, tvBtnOK);
        status = kExitFailure;
        return nullptr;
    }
    ShowMessage("Tavmere Quillon is already running!", tvMsgError, tvBtnOK);
    status = kExitAlreadyRunning;
    return nullptr;
}

// The front end answers the guard's texts while it lives; being destroyed (which processes
// events while channels end) it answers nothing and is handed nothing.
class Answering {
public:
    Answering(SingleInstanceGuard& guard, ProgramCore& core) : guard_(guard) {
        guard_.SetAnswerer(CommandAnswerer(core));
    }
    ~Answering() {
        guard_.SetAnswerer([](const QByteArray&) { return InstanceAnswer{}; });
        QObject::disconnect(&guard_, &SingleInstanceGuard::TextReceived, nullptr, nullptr);
    }
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;

private:
    SingleInstanceGuard& guard_;
};

}  // namespace

int RunWindow(int& argc, char** argv) {
    BlockShutdownSignals();
    QApplication app(argc, argv);
    NameApplication();
    QApplication::setApplicationDisplayName("Tavmere Quillon");
    // The main window's closing ends the program, whatever other windows are open.
    QApplication::setQuitOnLastWindowClosed(false);
    ShutdownSignals shutdownSignals;

    UseFirebirdSharedMode();
    FamilyLibraries libraries;
    int status = kExitOk;
    const std::unique_ptr<SingleInstanceGuard> guard = TakeGuard(status);
    if (!guard) return status;

    {
        TfrmMain frmMain(nullptr, MakeMetricsServer);
        const Answering answering(*guard, frmMain.Core());
        QObject::connect(guard.get(), &SingleInstanceGuard::TextReceived, &frmMain,
                         &TfrmMain::WMCopyData);
        QObject::connect(&frmMain, &TfrmMain::Closed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        // SIGINT or SIGTERM closes the window like an "Exit" text.
        QObject::connect(&shutdownSignals, &ShutdownSignals::Received, &frmMain,
                         [&frmMain] { frmMain.WMCopyData(kExitCommand); });
        frmMain.show();
        status = app.exec();
    }
    return status;
}

int RunHeadless(int& argc, char** argv) {
    BlockShutdownSignals();
    QCoreApplication app(argc, argv);
    NameApplication();
    // A closed standard output must not kill the service.
    ::signal(SIGPIPE, SIG_IGN);
    ShutdownSignals shutdownSignals;

    UseFirebirdSharedMode();
    FamilyLibraries libraries;
    int status = kExitOk;
    const std::unique_ptr<SingleInstanceGuard> guard = TakeGuard(status);
    if (!guard) return status;

    {
        HeadlessRunner runner;
        const Answering answering(*guard, runner.Core());
        QObject::connect(guard.get(), &SingleInstanceGuard::TextReceived, &runner,
                         &HeadlessRunner::WMCopyData);
        QObject::connect(&shutdownSignals, &ShutdownSignals::Received, &runner,
                         &HeadlessRunner::SignalReceived);
        QObject::connect(&runner, &HeadlessRunner::Finished, &app, &QCoreApplication::exit,
                         Qt::QueuedConnection);
        status = app.exec();
    }
    return status;
}

int RunSend(const QByteArray& text) {
    const SendReply reply = SendToInstance(InstanceName(InstanceProgramPath()), text);
    return ReportSendFailure(reply, text) ? kExitFailure : kExitOk;
}

int RunTool(int& argc, char** argv, const CommandLineTool& tool, const QStringList& arguments) {
    QCoreApplication app(argc, argv);
    NameApplication();
    UseFirebirdSharedMode();
    FamilyLibraries libraries;
    return tool.run(arguments);
}

}  // namespace quillon
