/*
 * Builds and runs the program's window. The Monitor page shows the log through a MonitorMemoView.
 * The Settings page holds the channel grid, the system options and their password. Around them sit
 * a tray icon with its menu and two timers: one hides the window after its first showing, the
 * other turns the activity light off. The window is a front end over a ProgramCore that it creates
 * after its widgets and opens in FormCreate. Channel edits go to EditChannels() and option edits
 * to Settings(), and each sets SettingsModified until it is saved. Grid rows are numbered from 1
 * here: row r is table row r-1, and selectedRow_ uses the same numbering.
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
#include <QTableWidget>
#include <QVBoxLayout>

#include "AboutDialog.h"
#include "ActivityLed.h"
#include "ChannelObj.h"
#include "ChannelObjList.h"
#include "ChannelSettingDialog.h"
#include "ExePath.h"
#include "MonitorMemoView.h"
#include "PasswordDlg.h"
#include "RuleEditorLink.h"
#include "ShellMessage.h"
#include "SingleInstance.h"
#include "tvGeneralApi.h"

namespace {

constexpr const char* kProductName = "Tavmere Quillon";
constexpr const char* kWebAddress = "https://www.tavmere.example/quillon";  // as the About box

struct Column {
    const char* title;
    int width;
};
// There is one entry per grid column, in the order that the SetCell column indexes use: 0 is the
// number, 1 the description, and so on up to 12, the database name. Widths are applied in
// FormCreate.
constexpr Column kGridColumns[TfrmMain::kColumns] = {
    {"No.", 23},          {"Description", 129},   {"Rule File", 71},         {"Scanned Location", 67},
    {"File Extension", 53}, {"Starts with", 51},  {"Ends with", 48},         {"Disabled", 63},
    {"Scan Interval", 64}, {"Log Activities", 64}, {"Database Type", 64},   {"Database Server Name", 64},
    {"Database Name", 64}};

// Both directions go through the locale's 8-bit encoding, so a string stored from a widget with
// Std shows the same text again through Q.
QString Q(const std::string& text) { return QString::fromLocal8Bit(text); }
std::string Std(const QString& text) { return text.toLocal8Bit().toStdString(); }
// Boolean columns show "1" or "0", the same text that FillRow writes after a dialog.
QString Flag(bool on) { return on ? "1" : "0"; }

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

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("frmMain");
    setWindowTitle(kProductName);
    setWindowIcon(QIcon(":/quillon/quillon.png"));
    // The window keeps one size and cannot be resized.
    setFixedSize(688, 566);

    pclMain = new QTabWidget(this);
    pclMain->setObjectName("pclMain");
    // The pages are created without a parent; addTab gives them to the tab widget, which then owns
    // them.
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
    // setOpenExternalLinks makes a click open the address in the system's browser, instead of only
    // emitting linkActivated.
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

    connect(pclMain, &QTabWidget::currentChanged, this, &TfrmMain::pclMainChange);
    connect(bbClose, &QPushButton::clicked, this, &TfrmMain::bbCloseClick);
    connect(bbnAbout, &QPushButton::clicked, this, &TfrmMain::bbnAboutClick);
    connect(bbnHide, &QPushButton::clicked, this, &TfrmMain::bbnHideClick);

    imlIcons[0] = QIcon(":/quillon/idle.png");
    imlIcons[1] = QIcon(":/quillon/scanning.png");
    BuildTray();

    tmrHide.setObjectName("tmrHide");
    // The 1 ms interval makes the timer fire as soon as the event loop runs after the first
    // showing. showEvent starts it, and tmrHideTimer stops it again, so it fires once.
    tmrHide.setInterval(1);
    connect(&tmrHide, &QTimer::timeout, this, &TfrmMain::tmrHideTimer);
    tmrActivity.setObjectName("tmrActivity");
    // Every monitor line lights the activity light through mmoLogChange, and each tick turns it
    // off. The light therefore stays on for at most 300 ms after the last line.
    tmrActivity.setInterval(300);
    connect(&tmrActivity, &QTimer::timeout, this, &TfrmMain::tmrActivityTimer);
    tmrActivity.start();

    // The view must exist before the core, which takes a reference to it. It gets the window's
    // gate_ and a callback that lights the activity light on every change.
    memoView_ = std::make_unique<MonitorMemoView>(mmoLog, &gate_, [this] { mmoLogChange(); });
    core_ = std::make_unique<ProgramCore>(*this, *memoView_);

    // FormCreate comes last because it opens the core, which can call back into any widget built
    // above.
    FormCreate();
}

TfrmMain::~TfrmMain() { FormDestroy(); }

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
    mmoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Both scroll bars always show, so the memo's text area keeps the same size whether or not the
    // lines overflow.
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
    // The grid starts with one row. An empty row with no number stands for an empty channel list,
    // and bbnNewClick reuses it.
    sgdList = new QTableWidget(1, kColumns, GroupBox1);
    sgdList->setObjectName("sgdList");
    sgdList->setAccessibleName("Channel Settings");
    sgdList->verticalHeader()->hide();  // no fixed column
    sgdList->verticalHeader()->setDefaultSectionSize(20);
    sgdList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgdList->horizontalHeader()->setHighlightSections(false);
    sgdList->horizontalHeader()->setMinimumSectionSize(16);  // "No." is narrower than the default minimum
    // A title wider than its column shows its beginning, cut with an ellipsis.
    sgdList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sgdList->horizontalHeader()->setTextElideMode(Qt::ElideRight);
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
    // The box stays hidden but is still filled by ShowOptions and read by bbnSaveClick, so its
    // stored value survives a save.
    cbxLoadOnStartup->setVisible(false);
    cbxCommitPerFile = CheckBox("cbxCommitPerFile", "Commit each file as one &transaction", GroupBox2);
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
    system->setColumnStretch(0, 1);

    bbnRuleEditor = Button("bbnRuleEditor", "Rule Editor", "Rule Editor", tstSettings);
    bbnSave = Button("bbnSave", "Save", "Save all", tstSettings);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbnRuleEditor);
    buttons->addWidget(bbnSave);
    auto* page = new QVBoxLayout(tstSettings);
    // Stretch factor 1 gives all spare height to the channel group.
    page->addWidget(GroupBox1, 1);
    page->addWidget(GroupBox2);
    page->addLayout(buttons);

    // The table reports 0-based rows, and +1 turns them into grid rows. A cleared selection
    // reports -1, which gives selectedRow_ 0; Edit, Delete and the rule editor all reject 0.
    connect(sgdList, &QTableWidget::currentCellChanged, this, [this](int row) { sgdListSelectCell(row + 1); });
    connect(sgdList, &QTableWidget::cellClicked, this, [this](int row) { sgdListSelectCell(row + 1); });
    connect(bbnNew, &QPushButton::clicked, this, &TfrmMain::bbnNewClick);
    connect(bbnEdit, &QPushButton::clicked, this, &TfrmMain::bbnEditClick);
    connect(bbnDelete, &QPushButton::clicked, this, &TfrmMain::bbnDeleteClick);
    connect(bbnRuleEditor, &QPushButton::clicked, this, &TfrmMain::bbnRuleEditorClick);
    connect(bbnSave, &QPushButton::clicked, this, &TfrmMain::bbnSaveClick);
    connect(cbxProtectSettings, &QCheckBox::clicked, this, &TfrmMain::cbxProtectSettingsClick);
}

void TfrmMain::BuildTray() {
    pmTray = new QMenu(this);
    pmTray->setObjectName("pmTray");
    Show1 = pmTray->addAction("Show");
    Show1->setObjectName("Show1");
    // Bold marks Show as the default item, the same action as clicking the icon.
    QFont bold = Show1->font();  // the default item
    bold.setBold(true);
    Show1->setFont(bold);
    About1 = pmTray->addAction("About");
    About1->setObjectName("About1");
    E1 = pmTray->addAction("E&xit");
    E1->setObjectName("E1");
    connect(Show1, &QAction::triggered, this, &TfrmMain::tniIconClick);
    connect(About1, &QAction::triggered, this, &TfrmMain::bbnAboutClick);
    connect(E1, &QAction::triggered, this, [this] { close(); });

    tniIcon = new QSystemTrayIcon(imlIcons[0], this);
    tniIcon->setObjectName("tniIcon");
    tniIcon->setToolTip(kProductName);
    tniIcon->setContextMenu(pmTray);
    // Only a click or a double click shows the window. The context click is left to the menu.
    connect(tniIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) tniIconClick();
    });
    // Visible the whole time the program runs, where there is a tray.
    if (QSystemTrayIcon::isSystemTrayAvailable()) tniIcon->show();
}

void TfrmMain::FormCreate() {
    // The window passes itself as the application handle when it opens the core.
    appHandle_ = this;
    pclMain->setCurrentWidget(tstMonitor);
    for (int column = 0; column < kColumns; ++column) {
        auto* title = new QTableWidgetItem(kGridColumns[column].title);
        title->setToolTip(kGridColumns[column].title);  // narrow columns cut their titles
        sgdList->setHorizontalHeaderItem(column, title);
        sgdList->setColumnWidth(column, kGridColumns[column].width);
    }
    // The settings database, the loading (which stops the empty lists: Idle) and the
    // automatic start two seconds later.
    core_->Open(appHandle_);
    // The next showEvent sees firstShow_ and starts tmrHide, which applies "Hide on Startup" once
    // the window has appeared.
    firstShow_ = true;
}

void TfrmMain::FormDestroy() {
    // Stopping tmrHide first keeps it from hiding the window while the channels are being torn
    // down.
    tmrHide.stop();
    // Each channel stops its worker and releases its connections before the settings
    // connection goes.
    core_->Close();
    // The flush comes after Close, so lines logged while the channels stop still reach the memo.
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

// showNormal brings the window back whether it was hidden or minimized. raise and activateWindow
// then bring it to the front with focus.
void TfrmMain::ShowWindow() {
    showNormal();
    raise();
    activateWindow();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window is centred only at its first showing. Later showings keep wherever the operator
    // moved it.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // The highlighted row and the row the buttons act on agree at every showing.
    selectedRow_ = 1;
    // Table row 0 is grid row 1, the row that selectedRow_ was just set to.
    if (sgdList->rowCount() > 0) sgdList->selectRow(0);
    if (firstShow_) tmrHide.start();
}

void TfrmMain::tmrHideTimer() {
    // Stopping first makes this a one-time action, even though the interval repeats.
    tmrHide.stop();
    firstShow_ = false;
    // The checkbox holds the option as ShowOptions loaded it.
    if (cbxHideOnStartup->isChecked()) HideWindow();
}

void TfrmMain::bbnHideClick() { HideWindow(); }

void TfrmMain::tniIconClick() { ShowWindow(); }

// ---- Monitor -------------------------------------------------------------------------

void TfrmMain::mmoLogChange() { jldActivity->SetStatus(true); }

// This only turns the light off. The next monitor line lights it again through mmoLogChange.
void TfrmMain::tmrActivityTimer() { jldActivity->SetStatus(false); }

void TfrmMain::BitBtn2Click() {
    memoView_->Clear();
    memoView_->Flush();
}

void TfrmMain::bbnStartClick() {
    // With unsaved edits, Yes saves them and No reloads the last saved settings. Either way the
    // grid and the stored settings agree before StartAll runs.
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

void TfrmMain::ShowScanning(bool scanning) {
    scanning_ = scanning;
    // Start and Stop are never enabled together.
    bbnStop->setEnabled(scanning);
    bbnStart->setEnabled(!scanning);
    // The icon is swapped while hidden and shown again only where a tray exists: imlIcons[1] while
    // scanning, imlIcons[0] when idle.
    tniIcon->hide();
    tniIcon->setIcon(imlIcons[scanning ? 1 : 0]);
    if (QSystemTrayIcon::isSystemTrayAvailable()) tniIcon->show();
}

// ---- Settings ------------------------------------------------------------------------

void TfrmMain::ShowOptions(const SystemOptions& options, bool reload) {
    cbxLoadOnStartup->setChecked(options.LoadOnStartup);
    cbxLogEvent->setChecked(options.LogEventsToFile);
    cbxHideOnStartup->setChecked(options.HideOnStartup);
    cbxCommitPerFile->setChecked(options.CommitPerFile);
    cbxProtectSettings->setChecked(options.ProtectSettings);
    // Both password boxes receive the stored password, so they match until one is edited.
    edtPassword->setText(Q(options.SettingsPassword));
    edtConfirmPassword->setText(Q(options.SettingsPassword));
    cbxProtectSettingsClick();  // SettingsModified is cleared at the end of the loading
    // At start-up the window is not shown yet: the first showing hides it (tmrHideTimer).
    if (options.HideOnStartup && !reload && isVisible()) HideWindow();
}

void TfrmMain::cbxProtectSettingsClick() {
    // This enables or disables the four password widgets to match the box, and marks the settings
    // modified whether the call comes from a click or from ShowOptions.
    const bool on = cbxProtectSettings->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(lblPassword), static_cast<QWidget*>(edtPassword),
                             static_cast<QWidget*>(lblConfirmPassword), static_cast<QWidget*>(edtConfirmPassword)})
        control->setEnabled(on);
    Settings().SettingsModified = true;
}

void TfrmMain::ShowChannels() {
    const TChannelObjList& channels = EditChannels();
    const auto& flags = Settings().LoadedFlags();
    // clearContents keeps the column titles. At least one row remains, so an empty list shows one
    // blank row.
    sgdList->clearContents();
    sgdList->setRowCount(std::max(1, channels.Count()));
    // Channel i fills grid row i+1, and its number is that row.
    for (int32_t i = 0; i < channels.Count(); ++i) {
        const TChannelObj& c = *channels.Items(i);
        const int row = i + 1;
        SetCell(row, 0, QString::number(row));
        SetCell(row, 1, Q(c.Description));
        SetCell(row, 2, Q(c.RuleFile));
        SetCell(row, 3, Q(c.ScannedLocation));
        SetCell(row, 4, Q(c.FileExt));
        SetCell(row, 5, Q(c.FileNameStartsWith));
        SetCell(row, 6, Q(c.FileNameEndsWith));
        // The stored integers as they stand (a stored 2 shows as "2").
        SetCell(row, 7, i < static_cast<int32_t>(flags.size()) ? QString::number(flags[i].Disabled) : Flag(c.Disabled));
        SetCell(row, 8, QString::number(c.ScanInterval));
        SetCell(row, 9, i < static_cast<int32_t>(flags.size()) ? QString::number(flags[i].Logged) : Flag(c.Logged));
        SetCell(row, 10, Q(c.DBType));
        SetCell(row, 11, Q(c.DBServerName));
        SetCell(row, 12, Q(c.DBName));
    }
}

void TfrmMain::bbnSaveClick() {
    // The options are built from the widgets as shown. Save compares the password against the
    // confirmation text, and a mismatch puts focus back on the password box.
    SystemOptions shown;
    shown.LoadOnStartup = cbxLoadOnStartup->isChecked();
    shown.LogEventsToFile = cbxLogEvent->isChecked();
    shown.HideOnStartup = cbxHideOnStartup->isChecked();
    shown.CommitPerFile = cbxCommitPerFile->isChecked();
    shown.ProtectSettings = cbxProtectSettings->isChecked();
    shown.SettingsPassword = Std(edtPassword->text());
    if (Settings().Save(shown, Std(edtConfirmPassword->text())) == SettingsStore::SaveResult::PasswordMismatch)
        edtPassword->setFocus();
}

void TfrmMain::pclMainChange(int index) {
    // The check uses the stored option, not the checkbox, so unsaved changes to protection have no
    // effect here. Leaving for the Monitor page is never checked.
    if (pclMain->widget(index) != tstSettings || !Settings().Options().ProtectSettings) return;
    TPasswordDlg prompt(this);
    // Cancelling the prompt or giving a different password sends the operator back to Monitor.
    // That switch calls this slot again, and it returns at once.
    const bool allowed =
        prompt.exec() == QDialog::Accepted && Std(prompt.Password->text()) == Settings().Options().SettingsPassword;
    if (!allowed) pclMain->setCurrentWidget(tstMonitor);
}

// ---- Channel grid --------------------------------------------------------------------

int TfrmMain::GridRows() const { return sgdList->rowCount(); }

// A cell that was never written reads as an empty string, which is how the blank placeholder row
// is recognised.
QString TfrmMain::Cell(int row, int column) const {
    const QTableWidgetItem* item = sgdList->item(row - 1, column);
    return item != nullptr ? item->text() : QString();
}

// An item is created at the first write to a cell and reused after that.
void TfrmMain::SetCell(int row, int column, const QString& text) {
    if (QTableWidgetItem* item = sgdList->item(row - 1, column))
        item->setText(text);
    else
        sgdList->setItem(row - 1, column, new QTableWidgetItem(text));
}

// The row is kept 1-based; 0 means no selection.
void TfrmMain::sgdListSelectCell(int row) { selectedRow_ = row; }

// Columns 1 to 12 are written here, but column 0, the number, is not. The processed location, the
// user name and the password are not shown in the grid.
void TfrmMain::FillRow(int row, const TfrmChannelSetting& d) {
    SetCell(row, 1, d.edtDescription->text());
    SetCell(row, 2, d.edtRuleFile->text());
    SetCell(row, 3, d.edtScannedLocation->text());
    SetCell(row, 4, d.edtFileExt->text());
    SetCell(row, 5, d.edtFileNameStartsWith->text());
    SetCell(row, 6, d.edtFileNameEndsWith->text());
    SetCell(row, 7, Flag(d.cbxDisabled->isChecked()));
    SetCell(row, 8, QString::number(d.setScanInterval->value()));
    SetCell(row, 9, Flag(d.cbxLog->isChecked()));
    SetCell(row, 10, d.cbxDatabaseType->currentText());
    SetCell(row, 11, d.edtDBServerName->text());
    SetCell(row, 12, d.edtDBName->text());
}

// Every dialog field is copied, including those the grid does not show.
void TfrmMain::ReadDialog(const TfrmChannelSetting& d, TChannelObj& c) {
    c.Description = Std(d.edtDescription->text());
    c.Disabled = d.cbxDisabled->isChecked();
    c.RuleFile = Std(d.edtRuleFile->text());
    c.ScannedLocation = Std(d.edtScannedLocation->text());
    c.ProcessedLocation = Std(d.edtProcessedLocation->text());
    c.FileExt = Std(d.edtFileExt->text());
    c.FileNameStartsWith = Std(d.edtFileNameStartsWith->text());
    c.FileNameEndsWith = Std(d.edtFileNameEndsWith->text());
    c.ScanInterval = d.setScanInterval->value();
    c.Logged = d.cbxLog->isChecked();
    c.DBType = Std(d.cbxDatabaseType->currentText());
    c.DBServerName = Std(d.edtDBServerName->text());
    c.DBName = Std(d.edtDBName->text());
    c.DBUserName = Std(d.edtDBUserName->text());
    c.DBPassword = Std(d.edtDBPassword->text());
}

void TfrmMain::bbnNewClick() {
    TChannelObjList& channels = EditChannels();
    TfrmChannelSetting dialog(channels, this);
    // A rejected dialog leaves the grid, the list and SettingsModified unchanged.
    if (dialog.exec() != QDialog::Accepted) return;

    // The only data row is reused while it is empty.
    if (!(GridRows() == 1 && Cell(1, 0).isEmpty())) sgdList->setRowCount(GridRows() + 1);
    const int row = GridRows();
    // Counted before Add, so with 2 channels the new row shows 3.
    SetCell(row, 0, QString::number(channels.Count() + 1));
    FillRow(row, dialog);

    // The count of channels, or after deletions the smallest higher ID that is free.
    auto taken = [&channels](int32_t id) {
        for (const auto& channel : channels)
            if (channel->ChannelID == id) return true;
        return false;
    };
    auto channel = std::make_unique<TChannelObj>();
    channel->ChannelID = channels.Count();
    while (taken(channel->ChannelID)) ++channel->ChannelID;
    ReadDialog(dialog, *channel);
    channels.Add(std::move(channel));
    Settings().SettingsModified = true;
}

void TfrmMain::bbnEditClick() {
    // The row must lie inside the grid and carry a number, which rules out the blank placeholder.
    if (selectedRow_ <= 0 || selectedRow_ > GridRows() || Cell(selectedRow_, 0).isEmpty()) return;
    // The grid row is matched to its channel by description. The description text in the row must
    // equal the channel's own.
    TChannelObj* channel = EditChannels().FindByDescription(Std(Cell(selectedRow_, 1)));
    if (channel == nullptr) return;

    TfrmChannelSetting dialog(EditChannels(), this);
    // The dialog is told which channel it is editing; a new channel keeps -1.
    dialog.EditedChannelID = channel->ChannelID;
    // The description comes first and the log box last, so that the log notice that
    // ticking the box shows names the channel's own file.
    dialog.edtDescription->setText(Q(channel->Description));
    dialog.edtRuleFile->setText(Q(channel->RuleFile));
    dialog.edtScannedLocation->setText(Q(channel->ScannedLocation));
    dialog.edtProcessedLocation->setText(Q(channel->ProcessedLocation));
    dialog.edtFileExt->setText(Q(channel->FileExt));
    dialog.edtFileNameStartsWith->setText(Q(channel->FileNameStartsWith));
    dialog.edtFileNameEndsWith->setText(Q(channel->FileNameEndsWith));
    dialog.setScanInterval->setValue(channel->ScanInterval);
    // findText gives -1 for a type that is not in the list, which leaves no type selected.
    dialog.cbxDatabaseType->setCurrentIndex(dialog.cbxDatabaseType->findText(Q(channel->DBType)));
    dialog.edtDBServerName->setText(Q(channel->DBServerName));
    dialog.edtDBName->setText(Q(channel->DBName));
    dialog.edtDBUserName->setText(Q(channel->DBUserName));
    dialog.edtDBPassword->setText(Q(channel->DBPassword));
    dialog.cbxDisabled->setChecked(channel->Disabled);
    dialog.cbxLog->setChecked(channel->Logged);
    if (dialog.exec() != QDialog::Accepted) return;

    // Both the row and the channel are updated, so they keep agreeing until the next save.
    FillRow(selectedRow_, dialog);
    ReadDialog(dialog, *channel);
    Settings().SettingsModified = true;
}

void TfrmMain::bbnDeleteClick() {
    // No row selected, or one beyond the grid: no channel to name. (Clearing row 1 here
    // would leave its channel in the list without its row.)
    if (selectedRow_ < 1 || selectedRow_ > GridRows()) return;
    const QString description = Cell(selectedRow_, 1);
    if (ShowMessage(Std("Are you sure to delete Channel Setting for \"" + description + "\"?"), tvMsgConfirmation,
                    tvBtnYes | tvBtnCancel) != tvResYes)
        return;
    // With more than one row, the row is removed and the numbered rows are renumbered. Deleting
    // row 2 of 3 makes the old row 3 show 2. The last remaining row is blanked instead, so the
    // grid keeps one row.
    if (selectedRow_ >= 1 && GridRows() > 1) {
        sgdList->removeRow(selectedRow_ - 1);
        for (int row = 1; row <= GridRows(); ++row)
            if (!Cell(row, 0).isEmpty()) SetCell(row, 0, QString::number(row));
    } else {
        for (int column = 0; column < kColumns; ++column) SetCell(1, column, QString());
    }
    // The channel is removed by the description read before the grid changed.
    EditChannels().RemoveByDescription(Std(description));
    Settings().SettingsModified = true;
}

void TfrmMain::bbnRuleEditorClick() {
    std::string fileName;
    // Without a numbered selected row, or without a matching channel, the editor opens with an
    // empty file name.
    if (selectedRow_ > 0 && selectedRow_ <= GridRows() && !Cell(selectedRow_, 0).isEmpty()) {
        if (const TChannelObj* channel = EditChannels().FindByDescription(Std(Cell(selectedRow_, 1))))
            fileName = channel->RuleFile;
    }
    OpenRuleEditor(fileName);
}

// ---- About and closing ---------------------------------------------------------------

void TfrmMain::bbnAboutClick() {
    TfrmAbout about(this);
    about.exec();
}

void TfrmMain::bbCloseClick() {
    // Exiting from the button asks for confirmation in closeEvent.
    confirmExit_ = true;
    close();
}

void TfrmMain::WMCopyData(const QByteArray& text) {
    if (text != kExitCommand) return;
    // The exit command from another instance closes without asking.
    confirmExit_ = false;
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (confirmExit_ &&
        ShowMessage("Are you sure to exit Tavmere Quillon?", tvMsgConfirmation, tvBtnYes | tvBtnCancel) != tvResYes) {
        // Ignoring the event keeps the window open, with nothing stopped.
        event->ignore();
        return;
    }
    // Every channel is stopped before the offer to save.
    bbnStopClick();
    if (SettingsModified() &&
        ShowMessage("Do you want to save the changes first?", tvMsgConfirmation, tvBtnYes | tvBtnNo) == tvResYes)
        bbnSaveClick();
    // The flag is cleared whichever answer was given.
    Settings().SettingsModified = false;
    tmrHide.stop();
    // Cancelling the automatic start keeps a pending start from running after the window has
    // closed.
    core_->CancelAutoStart();
    event->accept();
    tniIcon->hide();
    // Closed is emitted only after the event has been accepted and the tray icon hidden.
    emit Closed();
}
