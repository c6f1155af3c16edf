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
#include "OptionControls.h"
#include "PasswordDlg.h"
#include "ProgramMessage.h"
#include "RuleEditorLink.h"
#include "tvGeneralApi.h"
#include "PlainNotice.h"
#include "tvGnHeader.h"

namespace quillon {

namespace {

constexpr const char* kProductName = "Tavmere Quillon";
constexpr const char* kWebAddress = "https://www.tavmere.example/quillon";  // as the About box

QString Q(const std::string& text) { return QString::fromLocal8Bit(text); }
std::string Std(const QString& text) { return text.toLocal8Bit().toStdString(); }

QPushButton* Button(const QString& name, const QString& caption, const QString& hint, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    if (!hint.isEmpty()) button->setToolTip(hint);
    return button;
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent, MetricsEndpointMaker metrics)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("frmMain");
    setWindowTitle(kProductName);
    setWindowIcon(QIcon(":/quillon/quillon.png"));
    setFixedSize(688, 566);

    pclMain = new QTabWidget(this);
    pclMain->setObjectName("pclMain");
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

    connect(pclMain, &QTabWidget::currentChanged, this, &TfrmMain::pclMainChange);
    connect(bbClose, &QPushButton::clicked, this, &TfrmMain::bbCloseClick);
    connect(bbnAbout, &QPushButton::clicked, this, &TfrmMain::bbnAboutClick);
    connect(bbnHide, &QPushButton::clicked, this, &TfrmMain::bbnHideClick);

    imlIcons[0] = QIcon(":/quillon/idle.png");
    imlIcons[1] = QIcon(":/quillon/scanning.png");
    BuildTray();

    tmrHide.setObjectName("tmrHide");
    tmrHide.setInterval(1);
    connect(&tmrHide, &QTimer::timeout, this, &TfrmMain::tmrHideTimer);
    tmrActivity.setObjectName("tmrActivity");
    tmrActivity.setInterval(300);
    connect(&tmrActivity, &QTimer::timeout, this, &TfrmMain::tmrActivityTimer);
    tmrActivity.start();

    memoView_ = std::make_unique<MonitorMemoView>(mmoLog, &gate_, [this] { mmoLogChange(); });
    core_ = std::make_unique<ProgramCore>(*this, *memoView_, std::move(metrics));
    BuildGrid();

    FormCreate();
}

TfrmMain::~TfrmMain() {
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
    // Made from the option table; the window keeps its named pointers to them.
    optionControls_ = new OptionControls(GroupBox2);
    const auto option = [this]<class Control>(Control*& control, const char* name) {
        control = GroupBox2->findChild<Control*>(name);
        Q_ASSERT(control != nullptr);
    };
    option(cbxLogEvent, "cbxLogEvent");
    option(cbxHideOnStartup, "cbxHideOnStartup");
    option(cbxLoadOnStartup, "cbxLoadOnStartup");
    option(cbxCommitPerFile, "cbxCommitPerFile");
    option(cbxLoadLedger, "cbxLoadLedger");
    option(cbxBatchRows, "cbxBatchRows");
    option(lblFailedFolder, "lblFailedFolder");
    option(edtFailedFolder, "edtFailedFolder");
    option(bbnFailedFolder, "bbnFailedFolder");
    option(cbxProtectSettings, "cbxProtectSettings");
    option(lblPassword, "lblPassword");
    option(edtPassword, "edtPassword");
    option(lblConfirmPassword, "lblConfirmPassword");
    option(edtConfirmPassword, "edtConfirmPassword");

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
}

void TfrmMain::BuildGrid() {
    gridModel_ = new ChannelGridModel(EditChannels(), this);
    sgdList->setModel(gridModel_);
    for (int column = 0; column < ChannelGridModel::kColumns; ++column)
        sgdList->setColumnWidth(column, ChannelGridModel::ColumnWidth(column));
    connect(sgdList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { sgdListSelectCell(current.row() + 1); });
    connect(sgdList, &QTableView::clicked, this, [this](const QModelIndex& cell) { sgdListSelectCell(cell.row() + 1); });
}

void TfrmMain::BuildTray() {
    pmTray = new QMenu(this);
    pmTray->setObjectName("pmTray");
    Show1 = pmTray->addAction("Show");
    Show1->setObjectName("Show1");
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
    connect(tniIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) tniIconClick();
    });
    // Visible the whole time the program runs, where there is a tray.
    if (QSystemTrayIcon::isSystemTrayAvailable()) tniIcon->show();
}

void TfrmMain::FormCreate() {
    appHandle_ = this;
    pclMain->setCurrentWidget(tstMonitor);
    // The settings database, the loading (which stops the empty lists: Idle) and the
    // automatic start two seconds later.
    core_->Open(appHandle_);
    firstShow_ = true;
}

void TfrmMain::FormDestroy() {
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

void TfrmMain::ShowWindow() {
    showNormal();
    raise();
    activateWindow();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // The highlighted row and the row the buttons act on agree at every showing.
    selectedRow_ = 1;
    if (gridModel_->rowCount() > 0) sgdList->selectRow(0);
    if (firstShow_) tmrHide.start();
}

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

void TfrmMain::BitBtn2Click() {
    memoView_->Clear();
    memoView_->Flush();
}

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

void TfrmMain::ShowNotice(const std::string& text) { tv::ShowPlainNotice(text); }

void TfrmMain::ShowScanning(bool scanning) {
    scanning_ = scanning;
    bbnStop->setEnabled(scanning);
    bbnStart->setEnabled(!scanning);
    tniIcon->hide();
    tniIcon->setIcon(imlIcons[scanning ? 1 : 0]);
    if (QSystemTrayIcon::isSystemTrayAvailable()) tniIcon->show();
}

// ---- Settings ------------------------------------------------------------------------

void TfrmMain::ShowOptions(const SystemOptions& options, bool reload) {
    optionControls_->Show(options);
    cbxProtectSettingsClick();  // SettingsModified is cleared at the end of the loading
    // At start-up the window is not shown yet: the first showing hides it (tmrHideTimer).
    if (options.HideOnStartup && !reload && isVisible()) HideWindow();
}

void TfrmMain::cbxProtectSettingsClick() {
    // The password boxes need the box (the option table says so).
    optionControls_->FollowNeeds();
    Settings().SettingsModified = true;
}

void TfrmMain::ShowChannels() { gridModel_->Reset(Settings().LoadedFlags()); }

void TfrmMain::bbnSaveClick() {
    const SystemOptions shown = optionControls_->Shown(Settings().Options());
    const SettingsStore::SaveOutcome outcome = Settings().Save(shown, Std(edtConfirmPassword->text()));
    switch (outcome.result) {
        case SettingsStore::SaveResult::Saved:
            ShowMessage(outcome.Message(), tvMsgInformation, tvBtnOK);
            break;
        case SettingsStore::SaveResult::PasswordMismatch:
            ShowMessage(outcome.Message(), tvMsgWarning, tvBtnOK);
            edtPassword->setFocus();
            break;
        case SettingsStore::SaveResult::Failed:
            ShowMessage(outcome.Message(), tvMsgError, tvBtnOK);
            break;
        case SettingsStore::SaveResult::NotEmptied:  // ends without a message, as described
            break;
    }
}

void TfrmMain::pclMainChange(int index) {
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
    settings.ChannelID = EditChannels().FreeChannelID();
    gridModel_->Append(settings);
    Settings().SettingsModified = true;
}

void TfrmMain::bbnEditClick() {
    const ChannelSettings* channel = SelectedChannel();
    if (channel == nullptr) return;
    TfrmChannelSetting dialog(EditChannels(), this);
    dialog.SetSettings(*channel);
    if (dialog.exec() != QDialog::Accepted) return;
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
    OpenRuleEditor(channel != nullptr ? channel->RuleFile : std::string());
}

// ---- About and closing ---------------------------------------------------------------

void TfrmMain::bbnAboutClick() {
    TfrmAbout about(this);
    about.exec();
}

void TfrmMain::bbCloseClick() {
    confirmExit_ = true;
    close();
}

void TfrmMain::WMCopyData(const QByteArray& text) {
    if (text != kExitCommand) return;
    confirmExit_ = false;
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (confirmExit_ &&
        ShowMessage("Are you sure to exit Tavmere Quillon?", tvMsgConfirmation, tvBtnYes | tvBtnCancel) != tvResYes) {
        event->ignore();
        return;
    }
    bbnStopClick();
    if (SettingsModified() &&
        ShowMessage("Do you want to save the changes first?", tvMsgConfirmation, tvBtnYes | tvBtnNo) == tvResYes)
        bbnSaveClick();
    Settings().SettingsModified = false;
    tmrHide.stop();
    core_->CancelAutoStart();
    event->accept();
    tniIcon->hide();
    emit Closed();
}

}  // namespace quillon
