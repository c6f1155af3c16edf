/*
 * Builds the main window and connects it to the program core. The constructor lays out the Monitor
 * and Settings tabs, the bottom bar, the tray icon and two timers. It then creates, in this order,
 * the memo view over mmoLog, the ProgramCore with this window as its front end, and the grid model
 * over the core's edit list. Last, FormCreate opens the core. Button slots turn clicks into core
 * calls such as StartAll, StopAll and Settings().Save. The ProgramFrontEnd callbacks (ShowOptions,
 * ShowChannels, ShowScanning) write the core's state back into the controls. selectedRow_ counts
 * grid rows from 1, with 0 for the title row. The store's SettingsModified flag marks unsaved
 * edits, which Start and closing offer to save.
 */
#include "MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "FolderPicker.h"
#include "AboutDialog.h"
#include "ActivityLed.h"
#include "ChannelObj.h"
#include "ChannelObjList.h"
#include "ChannelGridModel.h"
#include "ChannelSettingDialog.h"
#include "ChannelSettingsList.h"
#include "ExePath.h"
#include "InstanceCommands.h"
#include "MonitorMemoView.h"
#include "PasswordDlg.h"
#include "ProgramMessage.h"
#include "RuleEditorLink.h"
#include "tvGeneralApi.h"
#include "tvGnHeader.h"

namespace quillon {

namespace {

// Used as the window title, the tray tooltip and the logo's accessible name.
constexpr const char* kProductName = "Tavmere Quillon";
constexpr const char* kWebAddress = "https://www.tavmere.example/quillon";  // as the About box

// Conversions between the widgets' QString and the std::string that the core and the message
// functions take, both through the local 8-bit encoding.
QString Q(const std::string& text) { return QString::fromLocal8Bit(text); }
std::string Std(const QString& text) { return text.toLocal8Bit().toStdString(); }

// Every control gets an object name so tests can find it; an empty hint leaves the button without
// a tooltip.
QPushButton* Button(const QString& name, const QString& caption, const QString& hint, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    if (!hint.isEmpty()) button->setToolTip(hint);
    return button;
}

QCheckBox* CheckBox(const QString& name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

// A password box shows "*" for every character, whatever the style's own mark is.
QLineEdit* PasswordEdit(const QString& name, QLabel* label, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet("lineedit-password-character: 42");
    label->setBuddy(edit);
    return edit;
}

}  // namespace

// CustomizeWindowHint drops the default title-bar buttons, so only the title, the system menu and
// the close button remain. Together with the fixed size, the window cannot be maximised or
// resized.
TfrmMain::TfrmMain(QWidget* parent, MetricsEndpointMaker metrics)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("frmMain");
    setWindowTitle(kProductName);
    setWindowIcon(QIcon(":/quillon/quillon.png"));
    setFixedSize(688, 566);

    pclMain = new QTabWidget(this);
    pclMain->setObjectName("pclMain");
    // The pages are created without a parent; addTab reparents them into pclMain.
    tstMonitor = new QWidget;
    tstMonitor->setObjectName("tstMonitor");
    tstMonitor->setAccessibleName("Monitor");
    tstSettings = new QWidget;
    tstSettings->setObjectName("tstSettings");
    tstSettings->setAccessibleName("Settings");
    pclMain->addTab(tstMonitor, "Monitor");
    pclMain->addTab(tstSettings, "Settings");
    BuildMonitorPage();
    BuildSettingsPage();

    // Below the pages: the logo and the web link on the left, the window's buttons on
    // the right.
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(QIcon(":/quillon/quillon.png").pixmap(24, 24));
    Image1->setAccessibleName(kProductName);
    HyperlinkLabel1 = new QLabel(QString("<a href=\"%1\">%1</a>").arg(kWebAddress), this);
    HyperlinkLabel1->setObjectName("HyperlinkLabel1");
    HyperlinkLabel1->setOpenExternalLinks(true);
    HyperlinkLabel1->setTextInteractionFlags(Qt::TextBrowserInteraction);
    bbnHide = Button("bbnHide", "Hide", "Hide to Task Tray", this);
    bbnAbout = Button("bbnAbout", "About", "", this);
    bbClose = Button("bbClose", "E&xit", "Exit Quillon", this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Image1);
    bottom->addWidget(HyperlinkLabel1);
    bottom->addStretch();
    bottom->addWidget(bbnHide);
    bottom->addWidget(bbnAbout);
    bottom->addWidget(bbClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(pclMain);
    layout->addLayout(bottom);

    // Connected only after the tabs exist. Adding the first tab emits currentChanged, and
    // pclMainChange reads Settings() through core_, which does not exist yet at this point.
    connect(pclMain, &QTabWidget::currentChanged, this, &TfrmMain::pclMainChange);
    connect(bbClose, &QPushButton::clicked, this, &TfrmMain::bbCloseClick);
    connect(bbnAbout, &QPushButton::clicked, this, &TfrmMain::bbnAboutClick);
    connect(bbnHide, &QPushButton::clicked, this, &TfrmMain::bbnHideClick);

    // Filled before BuildTray, because the tray icon is created showing the idle image.
    imlIcons[0] = QIcon(":/quillon/idle.png");
    imlIcons[1] = QIcon(":/quillon/scanning.png");
    BuildTray();

    tmrHide.setObjectName("tmrHide");
    // A 1 ms timer, started by the first showEvent, runs the Hide on Startup check once the show
    // itself has been handled.
    tmrHide.setInterval(1);
    connect(&tmrHide, &QTimer::timeout, this, &TfrmMain::tmrHideTimer);
    tmrActivity.setObjectName("tmrActivity");
    // Every change of the memo lights the LED (mmoLogChange), and this timer switches it off every
    // 300 ms. The light therefore stays on only while messages keep arriving.
    tmrActivity.setInterval(300);
    connect(&tmrActivity, &QTimer::timeout, this, &TfrmMain::tmrActivityTimer);
    tmrActivity.start();

    // The view writes into mmoLog under gate_ and calls mmoLogChange on each change, so mmoLog
    // must already exist (BuildMonitorPage).
    memoView_ = std::make_unique<MonitorMemoView>(mmoLog, &gate_, [this] { mmoLogChange(); });
    // The core gets this window as its front end and the memo view as the monitor's output.
    core_ = std::make_unique<ProgramCore>(*this, *memoView_, std::move(metrics));
    // After the core, because the model reads the core's edit list.
    BuildGrid();

    // Last, because opening the core can call back ShowOptions and ShowChannels, which need every
    // control, the grid model and the tray.
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // Runs while the widgets still exist: the channels stop, and their final monitor lines can
    // still be flushed into mmoLog.
    FormDestroy();
    // The grid's model reads the core's edit list, which goes with the core before the
    // window's children do.
    sgdList->setModel(nullptr);
}

void TfrmMain::BuildMonitorPage() {
    Label1 = new QLabel("Status:", tstMonitor);
    Label1->setObjectName("Label1");
    jldActivity = new ActivityLed(tstMonitor);
    jldActivity->setObjectName("jldActivity");
    jldActivity->setAccessibleName("Status");
    mmoLog = new QPlainTextEdit(tstMonitor);
    mmoLog->setObjectName("mmoLog");
    mmoLog->setAccessibleName("Monitor");
    mmoLog->setReadOnly(true);
    // Long lines are not wrapped; the always-on scroll bars let them be read. The fixed-pitch font
    // keeps the log's columns aligned.
    mmoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    BitBtn2 = Button("BitBtn2", "Clear", "", tstMonitor);
    bbnStart = Button("bbnStart", "Start", "Start Scanning", tstMonitor);
    bbnStop = Button("bbnStop", "Stop", "Stop Scanning", tstMonitor);

    auto* status = new QHBoxLayout;
    status->addWidget(Label1);
    status->addWidget(jldActivity);
    status->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    buttons->addWidget(bbnStart);
    buttons->addWidget(bbnStop);
    auto* page = new QVBoxLayout(tstMonitor);
    page->addLayout(status);
    page->addWidget(mmoLog);
    page->addLayout(buttons);

    connect(BitBtn2, &QPushButton::clicked, this, &TfrmMain::BitBtn2Click);
    connect(bbnStart, &QPushButton::clicked, this, &TfrmMain::bbnStartClick);
    connect(bbnStop, &QPushButton::clicked, this, &TfrmMain::bbnStopClick);
}

void TfrmMain::BuildSettingsPage() {
    GroupBox1 = new QGroupBox("Channel Settings:", tstSettings);
    GroupBox1->setObjectName("GroupBox1");
    sgdList = new QTableView(GroupBox1);
    sgdList->setObjectName("sgdList");
    sgdList->setAccessibleName("Channel Settings");
    sgdList->verticalHeader()->hide();  // no fixed column
    // Rows are a fixed 20 pixels high.
    sgdList->verticalHeader()->setDefaultSectionSize(20);
    sgdList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgdList->horizontalHeader()->setHighlightSections(false);
    sgdList->horizontalHeader()->setMinimumSectionSize(16);  // "No." is narrower than the default minimum
    // A title wider than its column shows its beginning, cut with an ellipsis.
    sgdList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sgdList->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    // A click selects one whole row at a time, and cells are read-only; a channel changes only
    // through the Edit dialog.
    sgdList->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgdList->setSelectionMode(QAbstractItemView::SingleSelection);
    sgdList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgdList->setWordWrap(false);
    bbnNew = Button("bbnNew", "New", "New port", GroupBox1);
    bbnEdit = Button("bbnEdit", "Edit", "Edit the selected port setting", GroupBox1);
    bbnDelete = Button("bbnDelete", "Delete", "Delete the selected port", GroupBox1);
    auto* gridButtons = new QHBoxLayout;
    gridButtons->addWidget(bbnNew);
    gridButtons->addWidget(bbnEdit);
    gridButtons->addWidget(bbnDelete);
    gridButtons->addStretch();
    auto* channels = new QVBoxLayout(GroupBox1);
    channels->addWidget(sgdList);
    channels->addLayout(gridButtons);

    GroupBox2 = new QGroupBox("System Settings:", tstSettings);
    GroupBox2->setObjectName("GroupBox2");
    cbxLogEvent = CheckBox("cbxLogEvent", "Lo&g events into log file", GroupBox2);
    cbxHideOnStartup = CheckBox("cbxHideOnStartup", "&Hide on Startup", GroupBox2);
    cbxLoadOnStartup = CheckBox("cbxLoadOnStartup", "&Load on Windows startup", GroupBox2);
    // Hidden, but ShowOptions still sets it and bbnSaveClick saves it, so the stored value is kept
    // unchanged.
    cbxLoadOnStartup->setVisible(false);
    cbxCommitPerFile = CheckBox("cbxCommitPerFile", "Commit each file as one &transaction", GroupBox2);
    // The ledger's entry shares the file's transaction: it is offered only with one.
    cbxLoadLedger = CheckBox("cbxLoadLedger", "Record loaded files in the &repository", GroupBox2);
    cbxLoadLedger->setAccessibleName("Record loaded files in the repository");
    cbxLoadLedger->setToolTip("Each file is entered in table QUILLON_LOADED_FILE with its rows and never loaded twice; "
                              "needs \"Commit each file as one transaction\"");
    cbxBatchRows = CheckBox("cbxBatchRows", "Send rows in &batches", GroupBox2);
    cbxBatchRows->setAccessibleName("Send rows in batches");
    cbxBatchRows->setToolTip("Needs \"Commit each file as one transaction\"; a row the repository refuses fails "
                             "its whole file");
    lblFailedFolder = new QLabel("Move failed files to:", GroupBox2);
    lblFailedFolder->setObjectName("lblFailedFolder");
    edtFailedFolder = new QLineEdit(GroupBox2);
    edtFailedFolder->setObjectName("edtFailedFolder");
    edtFailedFolder->setAccessibleName("Failed files folder");
    edtFailedFolder->setToolTip("Empty: a failed file stops every channel");
    lblFailedFolder->setBuddy(edtFailedFolder);
    bbnFailedFolder = Button("bbnFailedFolder", "Browse...", "Choose the failed files folder", GroupBox2);
    bbnFailedFolder->setAccessibleName("Browse for the failed files folder");
    cbxProtectSettings = CheckBox("cbxProtectSettings", "Protect Settings:", GroupBox2);
    lblPassword = new QLabel("Password:", GroupBox2);
    lblPassword->setObjectName("lblPassword");
    edtPassword = PasswordEdit("edtPassword", lblPassword, GroupBox2);
    lblConfirmPassword = new QLabel("Confirm Password:", GroupBox2);
    lblConfirmPassword->setObjectName("lblConfirmPassword");
    edtConfirmPassword = PasswordEdit("edtConfirmPassword", lblConfirmPassword, GroupBox2);
    auto* system = new QGridLayout(GroupBox2);
    system->addWidget(cbxLogEvent, 0, 0);
    system->addWidget(cbxHideOnStartup, 1, 0);
    system->addWidget(cbxCommitPerFile, 2, 0);
    system->addWidget(cbxProtectSettings, 0, 1, 1, 2);
    system->addWidget(lblPassword, 1, 1);
    system->addWidget(edtPassword, 1, 2);
    system->addWidget(lblConfirmPassword, 2, 1);
    system->addWidget(edtConfirmPassword, 2, 2);
    auto* failedFolder = new QHBoxLayout;
    failedFolder->addWidget(lblFailedFolder);
    failedFolder->addWidget(edtFailedFolder, 1);
    failedFolder->addWidget(bbnFailedFolder);
    // The options that need a transaction per file, indented under it.
    int row = 3;
    for (QCheckBox* needsFileTransaction : {cbxLoadLedger, cbxBatchRows}) {
        auto* indented = new QHBoxLayout;
        indented->addSpacing(20);
        indented->addWidget(needsFileTransaction, 1);
        system->addLayout(indented, row++, 0);
    }
    system->addLayout(failedFolder, row, 0, 1, 3);
    system->setColumnStretch(0, 1);

    bbnRuleEditor = Button("bbnRuleEditor", "Rule Editor", "Rule Editor", tstSettings);
    bbnSave = Button("bbnSave", "Save", "Save all", tstSettings);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbnRuleEditor);
    buttons->addWidget(bbnSave);
    auto* page = new QVBoxLayout(tstSettings);
    page->addWidget(GroupBox1, 1);
    page->addWidget(GroupBox2);
    page->addLayout(buttons);

    connect(bbnNew, &QPushButton::clicked, this, &TfrmMain::bbnNewClick);
    connect(bbnEdit, &QPushButton::clicked, this, &TfrmMain::bbnEditClick);
    connect(bbnDelete, &QPushButton::clicked, this, &TfrmMain::bbnDeleteClick);
    connect(bbnRuleEditor, &QPushButton::clicked, this, &TfrmMain::bbnRuleEditorClick);
    connect(bbnSave, &QPushButton::clicked, this, &TfrmMain::bbnSaveClick);
    connect(cbxProtectSettings, &QCheckBox::clicked, this, &TfrmMain::cbxProtectSettingsClick);
    connect(bbnFailedFolder, &QPushButton::clicked, this, &TfrmMain::bbnFailedFolderClick);
    connect(cbxCommitPerFile, &QCheckBox::toggled, this, &TfrmMain::cbxCommitPerFileToggled);
    // Called once by hand so the dependent boxes start disabled to match the unchecked box,
    // because no toggled signal has fired yet.
    cbxCommitPerFileToggled(cbxCommitPerFile->isChecked());
}

void TfrmMain::BuildGrid() {
    // The model is a child of the window, which destroys it.
    gridModel_ = new ChannelGridModel(EditChannels(), this);
    sgdList->setModel(gridModel_);
    for (int column = 0; column < ChannelGridModel::kColumns; ++column)
        sgdList->setColumnWidth(column, ChannelGridModel::ColumnWidth(column));
    // currentChanged follows keyboard moves, and clicked also covers a click on the row that is
    // already current. Both add 1 to the model row, so the first channel (model row 0) becomes
    // selectedRow_ 1.
    connect(sgdList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { sgdListSelectCell(current.row() + 1); });
    connect(sgdList, &QTableView::clicked, this, [this](const QModelIndex& cell) { sgdListSelectCell(cell.row() + 1); });
}

void TfrmMain::BuildTray() {
    pmTray = new QMenu(this);
    pmTray->setObjectName("pmTray");
    Show1 = pmTray->addAction("Show");
    Show1->setObjectName("Show1");
    // Shown bold as the action that a click on the tray icon also performs.
    QFont bold = Show1->font();  // the default item
    bold.setBold(true);
    Show1->setFont(bold);
    About1 = pmTray->addAction("About");
    About1->setObjectName("About1");
    E1 = pmTray->addAction("E&xit");
    E1->setObjectName("E1");
    connect(Show1, &QAction::triggered, this, &TfrmMain::tniIconClick);
    connect(About1, &QAction::triggered, this, &TfrmMain::bbnAboutClick);
    // Goes through close(), so closeEvent asks the exit question whenever confirmExit_ is set.
    connect(E1, &QAction::triggered, this, [this] { close(); });

    tniIcon = new QSystemTrayIcon(imlIcons[0], this);
    tniIcon->setObjectName("tniIcon");
    tniIcon->setToolTip(kProductName);
    tniIcon->setContextMenu(pmTray);
    // A single or double click shows the window; the context click opens pmTray instead.
    connect(tniIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) tniIconClick();
    });
    // Visible the whole time the program runs, where there is a tray.
    if (QSystemTrayIcon::isSystemTrayAvailable()) tniIcon->show();
}

void TfrmMain::FormCreate() {
    // The window itself serves as the application handle that Open receives.
    appHandle_ = this;
    pclMain->setCurrentWidget(tstMonitor);
    // The settings database, the loading (which stops the empty lists: Idle) and the
    // automatic start two seconds later.
    core_->Open(appHandle_);
    firstShow_ = true;
}

void TfrmMain::FormDestroy() {
    // Keeps a pending first-show hide from firing while the window is being torn down.
    tmrHide.stop();
    // Each channel stops its worker and releases its connections before the settings
    // connection goes.
    core_->Close();
    FlushMonitor();
}

void TfrmMain::FlushMonitor() { memoView_->Flush(); }

// ---- Showing and hiding --------------------------------------------------------------

bool TfrmMain::HidesToTray() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TfrmMain::HideWindow() {
    // Without a tray there would be no way back to a hidden window.
    if (HidesToTray())
        hide();
    else
        showMinimized();
}

// showNormal restores a hidden or minimised window; raise and activateWindow bring it to the
// front.
void TfrmMain::ShowWindow() {
    showNormal();
    raise();
    activateWindow();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centred on the primary screen's free area only at the first showing; later showings keep the
    // position the operator chose.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // The highlighted row and the row the buttons act on agree at every showing.
    selectedRow_ = 1;
    // selectedRow_ is reset to 1 even when the grid is empty, in which case SelectedChannel finds
    // no channel.
    if (gridModel_->rowCount() > 0) sgdList->selectRow(0);
    // firstShow_ is set only by FormCreate and cleared by tmrHideTimer, so only the first showing
    // arms the timer.
    if (firstShow_) tmrHide.start();
}

// A one-shot timer: it stops itself before checking the box, so no later showing can hide the
// window.
void TfrmMain::tmrHideTimer() {
    tmrHide.stop();
    firstShow_ = false;
    if (cbxHideOnStartup->isChecked()) HideWindow();
}

void TfrmMain::bbnHideClick() { HideWindow(); }

void TfrmMain::tniIconClick() { ShowWindow(); }

// ---- Monitor -------------------------------------------------------------------------

void TfrmMain::mmoLogChange() { jldActivity->SetStatus(true); }

void TfrmMain::tmrActivityTimer() { jldActivity->SetStatus(false); }

// Flushing right after Clear shows the cleared memo at once rather than at the next paint.
void TfrmMain::BitBtn2Click() {
    memoView_->Clear();
    memoView_->Flush();
}

// Unsaved edits are resolved before the channels start. Yes saves them, and No reloads the stored
// settings into the lists and controls.
void TfrmMain::bbnStartClick() {
    if (SettingsModified()) {
        if (ShowMessage("Do you want to save the changes first?\r\rClicking No will revert to the last saved settings.",
                        tvMsgConfirmation, tvBtnYes | tvBtnNo) == tvResYes)
            bbnSaveClick();
        else
            LoadSettings(false);
    }
    core_->StartAll();
}

void TfrmMain::bbnStopClick() { core_->StopAll(StopCause::Operator); }

void TfrmMain::ShowFailure(const Status& status) { tvGn::ShowMsg(status.text, tvMsgError, tvBtnOK, 0); }

// Start and Stop are enabled in turn, so only one of them can be pressed. The tray icon swaps
// between the idle image (0) and the scanning image (1).
void TfrmMain::ShowScanning(bool scanning) {
    scanning_ = scanning;
    bbnStop->setEnabled(scanning);
    bbnStart->setEnabled(!scanning);
    tniIcon->hide();
    tniIcon->setIcon(imlIcons[scanning ? 1 : 0]);
    // Shown again only where a tray exists, as in BuildTray.
    if (QSystemTrayIcon::isSystemTrayAvailable()) tniIcon->show();
}

// ---- Settings ------------------------------------------------------------------------

void TfrmMain::ShowOptions(const SystemOptions& options, bool reload) {
    cbxLoadOnStartup->setChecked(options.LoadOnStartup);
    cbxLogEvent->setChecked(options.LogEventsToFile);
    cbxHideOnStartup->setChecked(options.HideOnStartup);
    cbxCommitPerFile->setChecked(options.CommitPerFile);
    // A ledger stored without commit per file is shown off, as it would be saved.
    cbxLoadLedger->setChecked(options.UseLoadLedger && options.CommitPerFile);
    // Called explicitly, because setChecked emits toggled only when the state changes, so the
    // enabled states might otherwise stay stale.
    cbxCommitPerFileToggled(options.CommitPerFile);
    // Shown as stored even while disabled; bbnSaveClick saves it as off without commit per file.
    cbxBatchRows->setChecked(options.BatchRows);
    edtFailedFolder->setText(Q(options.FailedFolder));
    cbxProtectSettings->setChecked(options.ProtectSettings);
    edtPassword->setText(Q(options.SettingsPassword));
    edtConfirmPassword->setText(Q(options.SettingsPassword));
    cbxProtectSettingsClick();  // SettingsModified is cleared at the end of the loading
    // At start-up the window is not shown yet: the first showing hides it (tmrHideTimer).
    if (options.HideOnStartup && !reload && isVisible()) HideWindow();
}

void TfrmMain::cbxProtectSettingsClick() {
    const bool on = cbxProtectSettings->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(lblPassword), static_cast<QWidget*>(edtPassword),
                             static_cast<QWidget*>(lblConfirmPassword), static_cast<QWidget*>(edtConfirmPassword)})
        control->setEnabled(on);
    // Also marks the settings as changed when called from ShowOptions, which the loading then
    // clears.
    Settings().SettingsModified = true;
}

void TfrmMain::cbxCommitPerFileToggled(bool on) {
    // Without a transaction per file there is no ledger: the box goes off with its option
    // rather than stay checked for a setting that would not be saved.
    if (!on) cbxLoadLedger->setChecked(false);
    cbxLoadLedger->setEnabled(on);
    cbxBatchRows->setEnabled(on);
}

void TfrmMain::bbnFailedFolderClick() {
    // Like the other system options, a change is kept by Save and not marked on its own.
    const QString chosen = PickFolder(this, "Move failed files to", edtFailedFolder->text());
    // A cancelled picker returns empty text and leaves the field as it was.
    if (!chosen.isEmpty()) edtFailedFolder->setText(chosen);
}

// The grid is rebuilt from the edit list, with the store's loaded flags.
void TfrmMain::ShowChannels() { gridModel_->Reset(Settings().LoadedFlags()); }

void TfrmMain::bbnSaveClick() {
    SystemOptions shown;
    shown.LoadOnStartup = cbxLoadOnStartup->isChecked();
    shown.LogEventsToFile = cbxLogEvent->isChecked();
    shown.HideOnStartup = cbxHideOnStartup->isChecked();
    shown.CommitPerFile = cbxCommitPerFile->isChecked();
    // The batch and ledger options are saved only together with commit per file. For example, with
    // commit per file off, both are saved as false whatever their boxes show.
    shown.BatchRows = shown.CommitPerFile && cbxBatchRows->isChecked();
    // The folder is trimmed; the passwords are saved exactly as typed.
    shown.FailedFolder = Std(edtFailedFolder->text().trimmed());
    shown.UseLoadLedger = cbxLoadLedger->isChecked() && shown.CommitPerFile;
    shown.ProtectSettings = cbxProtectSettings->isChecked();
    shown.SettingsPassword = Std(edtPassword->text());
    // The confirmation goes to Save separately. On a mismatch, focus returns to the password box
    // so the operator can retype it.
    if (Settings().Save(shown, Std(edtConfirmPassword->text())) == SettingsStore::SaveResult::PasswordMismatch)
        edtPassword->setFocus();
}

void TfrmMain::pclMainChange(int index) {
    // Only entering the Settings tab is guarded, and only while the stored option is on; the
    // unsaved checkbox does not count. Switching back to Monitor re-enters here and returns at
    // once.
    if (pclMain->widget(index) != tstSettings || !Settings().Options().ProtectSettings) return;
    TPasswordDlg prompt(this);
    const bool allowed =
        prompt.exec() == QDialog::Accepted && Std(prompt.PasswordText()) == Settings().Options().SettingsPassword;
    if (!allowed) pclMain->setCurrentWidget(tstMonitor);
}

// ---- Channel grid --------------------------------------------------------------------

const ChannelSettings* TfrmMain::SelectedChannel() const { return gridModel_->ChannelAt(selectedRow_ - 1); }

void TfrmMain::sgdListSelectCell(int row) { selectedRow_ = row; }

void TfrmMain::bbnNewClick() {
    TfrmChannelSetting dialog(EditChannels(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    ChannelSettings settings = dialog.Settings();
    // A new channel always gets a free ID from the edit list, replacing whatever the dialog held.
    settings.ChannelID = EditChannels().FreeChannelID();
    gridModel_->Append(settings);
    Settings().SettingsModified = true;
}

void TfrmMain::bbnEditClick() {
    const ChannelSettings* channel = SelectedChannel();
    // Without a selected channel, there is nothing to edit and no dialog opens.
    if (channel == nullptr) return;
    TfrmChannelSetting dialog(EditChannels(), this);
    dialog.SetSettings(*channel);
    if (dialog.exec() != QDialog::Accepted) return;
    // selectedRow_ counts from 1, so the model row is one less.
    gridModel_->Replace(selectedRow_ - 1, dialog.Settings());
    Settings().SettingsModified = true;
}

void TfrmMain::bbnDeleteClick() {
    // No row selected, or one beyond the grid: no channel to name.
    if (selectedRow_ < 1 || selectedRow_ > gridModel_->rowCount()) return;
    const ChannelSettings* channel = SelectedChannel();
    const QString description = channel != nullptr ? Q(channel->Description) : QString();
    if (ShowMessage(Std("Are you sure to delete Channel Setting for \"" + description + "\"?"), tvMsgConfirmation,
                    tvBtnYes | tvBtnCancel) != tvResYes)
        return;
    // The empty row of an empty list has no channel: nothing to delete, but the change
    // is marked as before.
    if (SelectedChannel() != nullptr) gridModel_->Remove(selectedRow_ - 1);
    Settings().SettingsModified = true;
}

void TfrmMain::bbnRuleEditorClick() {
    const ChannelSettings* channel = SelectedChannel();
    // With no channel selected, the editor is opened with an empty rule file name.
    OpenRuleEditor(channel != nullptr ? channel->RuleFile : std::string());
}

// ---- About and closing ---------------------------------------------------------------

void TfrmMain::bbnAboutClick() {
    TfrmAbout about(this);
    about.exec();
}

void TfrmMain::bbCloseClick() {
    // The Exit button always asks the exit question, even after a command from another process has
    // cleared the flag.
    confirmExit_ = true;
    close();
}

void TfrmMain::WMCopyData(const QByteArray& text) {
    // Only the exact bytes of kExitCommand act. The question is switched off for this and any
    // later close.
    if (text != kExitCommand) return;
    confirmExit_ = false;
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Declining leaves the window open with nothing stopped or changed.
    if (confirmExit_ &&
        ShowMessage("Are you sure to exit Tavmere Quillon?", tvMsgConfirmation, tvBtnYes | tvBtnCancel) != tvResYes) {
        event->ignore();
        return;
    }
    // Scanning stops before the save question, so no channel is still running whichever answer is
    // given.
    bbnStopClick();
    if (SettingsModified() &&
        ShowMessage("Do you want to save the changes first?", tvMsgConfirmation, tvBtnYes | tvBtnNo) == tvResYes)
        bbnSaveClick();
    // Cleared whatever the answer, so answering No discards the edits without asking again.
    Settings().SettingsModified = false;
    tmrHide.stop();
    // The automatic start armed by Open may still be pending and must not fire after closing.
    core_->CancelAutoStart();
    event->accept();
    // Hidden here, or the icon could remain in the tray after the window has gone.
    tniIcon->hide();
    emit Closed();
}

}  // namespace quillon
