// TfrmMain, the program's main window and the operator's console, a front end over the
// program core (which owns the settings, the channel lists and the monitor). The Monitor
// page shows the monitor with Start and Stop; the Settings page the channel grid with New,
// Edit and Delete, the system settings, Save and the way into the rule editor. A tray icon
// hides and shows the window and shows whether scanning runs. Main thread only.
//
// The widgets are private children of the window (Qt parent ownership) and carry their
// component names as object names; tests find them and drive them through those names.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "DirectCallGate.h"
#include "ProgramCore.h"

class QCheckBox;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QSystemTrayIcon;
class QTabWidget;
class QTableView;

namespace quillon {

class ActivityLed;
class MonitorMemoView;
class ChannelGridModel;
class TfrmChannelSetting;

class TfrmMain : public QWidget, public ProgramFrontEnd {
    Q_OBJECT

public:
    // FormCreate: opens the settings database, loads the settings and arms the automatic
    // start. `metrics` serves `[System]` "Metrics address" (ProgramCore).
    explicit TfrmMain(QWidget* parent = nullptr, MetricsEndpointMaker metrics = {});
    // FormDestroy: channels stopped and destroyed, the settings connection closed.
    ~TfrmMain() override;

    // The one way to write to the monitor.
    void LogMessage(const std::string& text) { core_->LogMessage(text); }
    TChannelObjList& LiveChannels() { return core_->LiveChannels(); }
    ChannelSettingsList& EditChannels() { return core_->EditChannels(); }
    // Rebuilds both lists, the grid and the system settings from the stored settings.
    void LoadSettings(bool reload) { core_->Settings().LoadSettings(reload); }
    bool SettingsModified() const { return core_->Settings().SettingsModified; }

    ProgramCore& Core() { return *core_; }
    MonitorLog& Monitor() { return core_->Monitor(); }
    SettingsStore& Settings() { return core_->Settings(); }
    // Hands the monitor lines still waiting for the next paint to the memo.
    void FlushMonitor();

    // Closing asks "Are you sure to exit Tavmere Quillon?" while this is set.
    bool ConfirmExit() const { return confirmExit_; }
    void SetConfirmExit(bool confirm) { confirmExit_ = confirm; }
    int32_t SelectedRow() const { return selectedRow_; }
    bool FirstShow() const { return firstShow_; }
    bool Scanning() const { return scanning_; }
    // Hide and "Hide on Startup" hide the window when a system tray is there to bring it
    // back, and minimise it otherwise.
    bool HidesToTray() const;
    QSystemTrayIcon* TrayIcon() const { return tniIcon; }

    // ProgramFrontEnd
    void StartAction() override { bbnStartClick(); }
    void ShowFailure(const Status& status) override;
    void ShowScanning(bool scanning) override;
    void ShowOptions(const SystemOptions& options, bool reload) override;
    void ShowChannels() override;
    DirectCallGate* DirectCalls() override { return &gate_; }

public slots:
    // A text from another process: exactly "Exit" closes the window without the exit
    // question; anything else is ignored.
    void WMCopyData(const QByteArray& text);

    // Monitor page.
    void bbnStartClick();
    void bbnStopClick();
    void BitBtn2Click();  // Clear
    // Settings page.
    void sgdListSelectCell(int row);  // `row` counts the title row as 0
    void bbnNewClick();
    void bbnEditClick();
    void bbnDeleteClick();
    void bbnRuleEditorClick();
    void bbnSaveClick();
    void cbxProtectSettingsClick();
    // Chooses the failed files folder in a folder dialog.
    void bbnFailedFolderClick();
    // The ledger's box is enabled only while commit per file is on.
    void cbxCommitPerFileToggled(bool on);
    void pclMainChange(int index);
    // Below the pages, and the tray.
    void bbCloseClick();
    void bbnAboutClick();
    void bbnHideClick();
    void tniIconClick();

signals:
    // The window has closed for good: the message loop ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose
    void showEvent(QShowEvent* event) override;    // FormShow

private:
    void BuildMonitorPage();
    void BuildSettingsPage();
    // The grid's model over the core's edit list, once the core exists.
    void BuildGrid();
    void BuildTray();
    void FormCreate();
    void FormDestroy();
    void tmrHideTimer();
    void tmrActivityTimer();
    void mmoLogChange();
    void HideWindow();
    void ShowWindow();
    // The channel of the selected row (counting from 1); null for none.
    const ChannelSettings* SelectedChannel() const;

    void* appHandle_ = nullptr;
    bool confirmExit_ = true;
    bool firstShow_ = false;
    bool scanning_ = false;
    int32_t selectedRow_ = 1;
    bool centred_ = false;

    // The controls, children of the window; tests find them by their object names.
    QTabWidget* pclMain;
    QWidget* tstMonitor;
    QWidget* tstSettings;
    QLabel* Label1;
    ActivityLed* jldActivity;
    QPlainTextEdit* mmoLog;
    QPushButton* BitBtn2;
    QPushButton* bbnStart;
    QPushButton* bbnStop;
    QGroupBox* GroupBox1;
    QTableView* sgdList;  // over gridModel_
    QPushButton* bbnNew;
    QPushButton* bbnEdit;
    QPushButton* bbnDelete;
    QGroupBox* GroupBox2;
    QCheckBox* cbxLogEvent;
    QCheckBox* cbxHideOnStartup;
    QCheckBox* cbxLoadOnStartup;
    QCheckBox* cbxCommitPerFile;
    QCheckBox* cbxLoadLedger;
    // "Batch rows": enabled only while cbxCommitPerFile is checked (batches need the file's
    // transaction); saved as set only then.
    QCheckBox* cbxBatchRows;
    QLabel* lblFailedFolder;
    QLineEdit* edtFailedFolder;
    QPushButton* bbnFailedFolder;
    QCheckBox* cbxProtectSettings;
    QLabel* lblPassword;
    QLineEdit* edtPassword;
    QLabel* lblConfirmPassword;
    QLineEdit* edtConfirmPassword;
    QPushButton* bbnRuleEditor;
    QPushButton* bbnSave;
    QPushButton* bbClose;
    QPushButton* bbnAbout;
    QPushButton* bbnHide;
    QLabel* Image1;
    QLabel* HyperlinkLabel1;
    QSystemTrayIcon* tniIcon;
    QMenu* pmTray;
    QAction* Show1;
    QAction* About1;
    QAction* E1;
    QIcon imlIcons[2];  // 0 idle, 1 scanning
    QTimer tmrHide{this};      // 1 ms, once after the first showing
    QTimer tmrActivity{this};  // 300 ms, always on: the activity light goes off

    // Workers deliver their monitor messages on their own threads under this gate; what
    // touches widgets still crosses to this thread. Outlives the view and the core.
    DirectCallGate gate_{false};
    std::unique_ptr<MonitorMemoView> memoView_;
    std::unique_ptr<ProgramCore> core_;
    ChannelGridModel* gridModel_ = nullptr;  // owned by the window (QObject parent)
};

}  // namespace quillon
