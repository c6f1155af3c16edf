// TfrmMain, the program's main window. For now the shell of it: the page control with the
// monitor, the settings database opened at creation and closed at destruction, and the
// closing by the operator or by an "Exit" text from another process.
#pragma once

#include <QByteArray>
#include <QWidget>
#include <memory>
#include <string>

#include "ProgramCore.h"

class QCloseEvent;
class QPlainTextEdit;
class QTabWidget;

class TfrmMain : public QWidget, public ProgramFrontEnd {
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The one way to write to the monitor.
    void LogMessage(const std::string& text) { core_->LogMessage(text); }
    TChannelObjList& LiveChannels() { return core_->LiveChannels(); }
    TChannelObjList& EditChannels() { return core_->EditChannels(); }
    void bbnStartClick();
    void bbnStopClick();

    ProgramCore& Core() { return *core_; }
    MonitorLog& Monitor() { return core_->Monitor(); }
    SettingsStore& Settings() { return core_->Settings(); }

    // ProgramFrontEnd
    void StartAction() override { bbnStartClick(); }

    // Closing asks "Are you sure to exit Tavmere Quillon?" while this is set.
    bool ConfirmExit() const { return confirmExit_; }
    void SetConfirmExit(bool confirm) { confirmExit_ = confirm; }

public slots:
    // A text from another process: exactly "Exit" closes the window without the exit
    // question; anything else is ignored.
    void WMCopyData(const QByteArray& text);

signals:
    // The window has closed for good: the message loop ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose

private:
    class MemoView;

    void FormCreate();
    void FormDestroy();

    void* appHandle_ = nullptr;
    bool confirmExit_ = true;

    QTabWidget* pclMain;
    QWidget* tstMonitor;
    QWidget* tstSettings;
    QPlainTextEdit* mmoLog;

    std::unique_ptr<MemoView> memoView_;
    std::unique_ptr<ProgramCore> core_;
};
