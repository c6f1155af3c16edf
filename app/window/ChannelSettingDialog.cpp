/*
 * Builds the channel form in code, gives each widget its object name and wires the buttons to the
 * slots. SetSettings copies a channel into the widgets and keeps it in base_. Settings lays the
 * widgets' values over base_, so entries the form does not show pass through unchanged. OK runs
 * its checks one after another, rewrites the server name and both locations only when all of them
 * pass, and then accepts. Test Connection creates one ConnectionAttempt on first use and disables
 * the buttons while it connects off the main thread; TestFinished restores the form, reports and
 * closes any connection it got.
 */
#include "ChannelSettingDialog.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "ChannelSettingsList.h"
#include "ConnectionAttempt.h"
#include "ExePath.h"
#include "FolderPicker.h"
#include "LogFileName.h"
#include "RuleFileDialog.h"
#include "ServerName.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"

namespace quillon {

namespace {

// The text in the local 8-bit encoding, the form the settings hold.
std::string Text(const QLineEdit* edit) { return edit->text().toLocal8Bit().toStdString(); }

void Warn(const std::string& text) { tvGn::ShowMsg(text, tvMsgWarning, tvBtnOK, 0); }

// A label whose buddy is `field`: the label's text is the field's name for screen readers
// and its mnemonic moves the focus there.
QLabel* LabelFor(const QString& text, QWidget* field) {
    auto* label = new QLabel(text);
    label->setBuddy(field);
    return label;
}

QLabel* Note(const QString& text) {
    auto* note = new QLabel(text);
    note->setWordWrap(true);
    QFont font = note->font();
    // Nine tenths of the label's own point size.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    note->setFont(font);
    return note;
}

// A location as a folder, for telling whether two texts name the same one: absolute,
// without "." and "..", and resolved through symbolic links when it exists.
QString FolderIdentity(const QString& location) {
    const QFileInfo info(location);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so such a path is only made
    // absolute and cleaned: "/in/../in/" and "/in" both give "/in".
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Empty (any extension), or one dot and the extension, without blanks: "..txt" and
// ".t xt" would match no file the operator means.
bool ExtensionAcceptable(const QString& extension) {
    if (extension.isEmpty()) return true;
    // ".txt" passes; "txt" fails for lacking the dot and "..txt" for its second one.
    if (!extension.startsWith('.') || extension.startsWith("..")) return false;
    for (QChar c : extension)
        if (c.isSpace()) return false;
    return true;
}

// The count of leading dots of `text`.
int LeadingDots(const QString& text) {
    int dots = 0;
    while (dots < text.size() && text[dots] == '.') ++dots;
    return dots;
}

QString WithDelimiter(const QString& location) {
    // "/in" becomes "/in/"; a location already ending in '/' is kept as it is.
    return location.endsWith('/') ? location : location + '/';
}

}  // namespace

TfrmChannelSetting::TfrmChannelSetting(const ChannelSettingsList& editChannels, QWidget* parent)
    : QDialog(parent), editChannels_(editChannels) {
    setObjectName("frmChannelSetting");
    setWindowTitle("Channel Setting");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // Sets the object name and hands the widget back with its own type, so each member is created
    // and named in one line.
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(name);
        return widget;
    };
    edtDescription = named(new QLineEdit, "edtDescription");
    cbxDisabled = named(new QCheckBox("Disabled"), "cbxDisabled");
    cbxLog = named(new QCheckBox("Log activities"), "cbxLog");
    // Hidden, yet still read and written by SetSettings and Settings.
    cbxLog->setVisible(false);
    edtRuleFile = named(new QLineEdit, "edtRuleFile");
    edtRuleFile->setReadOnly(true);
    btnBrowseScript = named(new QPushButton("&Browse"), "btnBrowseScript");
    edtScannedLocation = named(new QLineEdit, "edtScannedLocation");
    btnBrowse = named(new QPushButton("Browse"), "btnBrowse");
    edtProcessedLocation = named(new QLineEdit, "edtProcessedLocation");
    btnBrowseProcessed = named(new QPushButton("Browse"), "btnBrowseProcessed");
    edtFileExt = named(new QLineEdit("."), "edtFileExt");
    edtFileNameStartsWith = named(new QLineEdit, "edtFileNameStartsWith");
    edtFileNameEndsWith = named(new QLineEdit, "edtFileNameEndsWith");
    setScanInterval = named(new QSpinBox, "setScanInterval");
    // A new channel starts at 1000 ms.
    setScanInterval->setRange(0, 999999999);
    setScanInterval->setValue(1000);
    // A text that is no number (an emptied field) becomes 0 when it is taken, a number out
    // of range the nearer bound.
    setScanInterval->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    cbxDatabaseType = named(new QComboBox, "cbxDatabaseType");
    cbxDatabaseType->addItems({"MySQL", "Firebird"});
    // No item is chosen at first, and RepositoryComplete treats that as an incomplete repository
    // until the operator picks one.
    cbxDatabaseType->setCurrentIndex(-1);
    edtDBServerName = named(new QLineEdit, "edtDBServerName");
    edtDBName = named(new QLineEdit, "edtDBName");
    edtDBUserName = named(new QLineEdit, "edtDBUserName");
    edtDBPassword = named(new QLineEdit, "edtDBPassword");
    edtDBPassword->setEchoMode(QLineEdit::Password);
    edtDBPassword->setStyleSheet("lineedit-password-character: 42");  // '*' for every character
    btnTest = named(new QPushButton("&Test Connection"), "btnTest");
    Animate1 = named(new QLabel, "Animate1");
    Animate1->setAccessibleName("Connecting");
    Animate1->setVisible(false);
    QSizePolicy keepPlace = Animate1->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);  // the dialog does not jump when it shows
    Animate1->setSizePolicy(keepPlace);
    bbOK = named(new QPushButton("OK"), "bbOK");
    // Enter in a field presses OK. The other buttons below are taken out of the Enter default, so
    // that Enter never opens a picker or starts a test.
    bbOK->setDefault(true);
    bbnCancel = named(new QPushButton("Cancel"), "bbnCancel");

    for (QPushButton* browse : {btnBrowseScript, btnBrowse, btnBrowseProcessed})
        browse->setAutoDefault(false);
    // Three buttons read "Browse": a screen reader tells them apart by what they fill in.
    btnBrowseScript->setAccessibleName("Browse rule file");
    btnBrowse->setAccessibleName("Browse scanned location");
    btnBrowseProcessed->setAccessibleName("Browse processed location");
    // A drop-down is announced by its name, then its item as its value.
    cbxDatabaseType->setAccessibleName("Database");
    btnTest->setAutoDefault(false);
    bbnCancel->setAutoDefault(false);

    // Channel: name, rule and folders.
    auto* top = new QGridLayout;
    // Column 1 holds the fields and takes all extra width; column 0 holds the labels and column 2
    // the buttons.
    top->setColumnStretch(1, 1);
    int row = 0;
    auto* flags = new QHBoxLayout;
    flags->addWidget(cbxDisabled);
    flags->addWidget(cbxLog);
    top->addWidget(LabelFor("Description:", edtDescription), row, 0);
    top->addWidget(edtDescription, row, 1);
    // row advances only after the third column of each line is placed.
    top->addLayout(flags, row++, 2);
    top->addWidget(LabelFor("Rule File:", edtRuleFile), row, 0);
    top->addWidget(edtRuleFile, row, 1);
    top->addWidget(btnBrowseScript, row++, 2);
    top->addWidget(LabelFor("Scanned Location:", edtScannedLocation), row, 0);
    top->addWidget(edtScannedLocation, row, 1);
    top->addWidget(btnBrowse, row++, 2);
    top->addWidget(LabelFor("Processed Location:", edtProcessedLocation), row, 0);
    top->addWidget(edtProcessedLocation, row, 1);
    top->addWidget(btnBrowseProcessed, row++, 2);
    // The notes span the field and button columns.
    top->addWidget(Note("(After a target file has been processed, it will be moved to the "
                        "Processed  Location)"),
                   row++, 1, 1, 2);
    top->addWidget(LabelFor("File Extension:", edtFileExt), row, 0);
    edtFileExt->setMaximumWidth(80);
    top->addWidget(edtFileExt, row++, 1, Qt::AlignLeft);
    top->addWidget(Note("(Please include the dot. Leave empty without the dot for any file "
                        "extension)"),
                   row++, 1, 1, 2);

    auto* conditions = named(new QGroupBox("File Name Conditions"), "GroupBox1");
    auto* conditionsGrid = new QGridLayout(conditions);
    conditionsGrid->setColumnStretch(1, 1);
    conditionsGrid->addWidget(LabelFor("Starts with:", edtFileNameStartsWith), 0, 0);
    conditionsGrid->addWidget(edtFileNameStartsWith, 0, 1);
    conditionsGrid->addWidget(LabelFor("Ends with:", edtFileNameEndsWith), 1, 0);
    conditionsGrid->addWidget(edtFileNameEndsWith, 1, 1);
    conditionsGrid->addWidget(Note("(Excluding the file extension)"), 2, 1);

    auto* scan = new QHBoxLayout;
    scan->addWidget(LabelFor("Scan every", setScanInterval));
    setScanInterval->setMinimumWidth(110);
    scan->addWidget(setScanInterval);
    scan->addWidget(new QLabel("ms"));
    scan->addStretch(1);

    auto* repository = named(new QGroupBox("Data Repository"), "GroupBox2");
    auto* repositoryGrid = new QGridLayout(repository);
    repositoryGrid->setColumnStretch(1, 1);
    row = 0;
    // Each repository field goes on its own line beside its label, in this order.
    for (auto [text, field] : {std::pair<const char*, QWidget*>{"Database:", cbxDatabaseType},
                               {"Server Name:", edtDBServerName},
                               {"Database Name:", edtDBName},
                               {"User Name:", edtDBUserName},
                               {"Password:", edtDBPassword}}) {
        repositoryGrid->addWidget(LabelFor(text, field), row, 0);
        repositoryGrid->addWidget(field, row++, 1);
    }
    auto* test = new QHBoxLayout;
    test->addWidget(btnTest);
    test->addWidget(Animate1);
    test->addStretch(1);
    // The test button and its animation share the grid's last line across both columns.
    repositoryGrid->addLayout(test, row, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbOK);
    buttons->addWidget(bbnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(conditions);
    layout->addLayout(scan);
    layout->addWidget(repository);
    layout->addLayout(buttons);
    // The fields' column is at least this wide, which widens the whole fixed-size dialog.
    edtDescription->setMinimumWidth(400);
    // The dialog keeps the size its layout asks for, and the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Runs after Animate1 exists, because FormCreate fills it with the animation or with its text.
    FormCreate();

    connect(bbOK, &QPushButton::clicked, this, &TfrmChannelSetting::bbOKClick);
    connect(bbnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBrowseScript, &QPushButton::clicked, this, &TfrmChannelSetting::btnBrowseScriptClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmChannelSetting::btnBrowseClick);
    connect(btnBrowseProcessed, &QPushButton::clicked, this,
            &TfrmChannelSetting::btnBrowseProcessedClick);
    connect(btnTest, &QPushButton::clicked, this, &TfrmChannelSetting::btnTestClick);
    // toggled fires whenever the state changes, also when SetSettings ticks the box, so the log
    // notice shows then too.
    connect(cbxLog, &QCheckBox::toggled, this, &TfrmChannelSetting::cbxLogClick);
    // The field starts with "."; an extension typed with its own dot after it becomes one
    // extension with one dot, not "..txt".
    connect(edtFileExt, &QLineEdit::textEdited, this, [this](const QString& text) {
        // "..txt" has two leading dots, so extra is 1 and the text becomes ".txt" with the cursor
        // one place back; zero or one leading dot leaves the text alone.
        const int extra = LeadingDots(text) - 1;
        if (extra <= 0) return;
        const int cursor = edtFileExt->cursorPosition();
        edtFileExt->setText(text.mid(extra));
        edtFileExt->setCursorPosition(std::max(0, cursor - extra));
    });
}

// Runs once from the constructor, so movie_ is set before any test can start and before
// TestFinished uses it.
void TfrmChannelSetting::FormCreate() {
    // The animation plays from the program folder, or from beside the program when the
    // home (QUILLON_HOME) has none, as in an installation. Without a playable picture the
    // test still works and shows a plain text in its place.
    QString picture = QString::fromLocal8Bit(ExePath() + "Server.gif");
    if (!QFileInfo::exists(picture))
        picture = QFileInfo(QString::fromLocal8Bit(ExecutablePath())).dir().filePath("Server.gif");
    // Parented to the dialog, which deletes it.
    movie_ = new QMovie(picture, QByteArray(), this);
    if (movie_->isValid()) {
        Animate1->setMovie(movie_);
        // Never smaller than 32 by 32, whatever the picture's frame.
        Animate1->setFixedSize(movie_->frameRect().size().expandedTo(QSize(32, 32)));
    } else {
        // This is only reported on the error stream; the dialog opens as usual.
        std::fprintf(stderr, "%s cannot be played; the connection test shows no animation\n",
                     picture.toLocal8Bit().constData());
        Animate1->setText("Connecting...");
    }
}

// attempt_ goes first (members are destroyed before the base): it waits for a running
// ConnectDB and closes the connection nobody received.
TfrmChannelSetting::~TfrmChannelSetting() = default;

void TfrmChannelSetting::SetSettings(const ChannelSettings& settings) {
    const auto show = [](const std::string& text) { return QString::fromLocal8Bit(text); };
    // Kept whole, so the entries the form does not show survive into Settings.
    base_ = settings;
    editedChannelId_ = settings.ChannelID;
    edtDescription->setText(show(settings.Description));
    edtRuleFile->setText(show(settings.RuleFile));
    edtScannedLocation->setText(show(settings.ScannedLocation));
    edtProcessedLocation->setText(show(settings.ProcessedLocation));
    edtFileExt->setText(show(settings.FileExt));
    edtFileNameStartsWith->setText(show(settings.FileNameStartsWith));
    edtFileNameEndsWith->setText(show(settings.FileNameEndsWith));
    // setValue clamps the value to the range 0 to 999999999.
    setScanInterval->setValue(settings.ScanInterval);
    // findText gives -1 for a type that is not among the items, which leaves nothing chosen.
    cbxDatabaseType->setCurrentIndex(cbxDatabaseType->findText(show(settings.DBType)));
    edtDBServerName->setText(show(settings.DBServerName));
    edtDBName->setText(show(settings.DBName));
    edtDBUserName->setText(show(settings.DBUserName));
    edtDBPassword->setText(show(settings.DBPassword));
    cbxDisabled->setChecked(settings.Disabled);
    cbxLog->setChecked(settings.Logged);
}

ChannelSettings TfrmChannelSetting::Settings() const {
    // Starts from base_, so a new channel's entries that the form does not show keep their
    // defaults.
    ChannelSettings s = base_;
    s.Description = Text(edtDescription);
    s.Disabled = cbxDisabled->isChecked();
    s.RuleFile = Text(edtRuleFile);
    s.ScannedLocation = Text(edtScannedLocation);
    s.ProcessedLocation = Text(edtProcessedLocation);
    s.FileExt = Text(edtFileExt);
    s.FileNameStartsWith = Text(edtFileNameStartsWith);
    s.FileNameEndsWith = Text(edtFileNameEndsWith);
    s.ScanInterval = setScanInterval->value();
    s.Logged = cbxLog->isChecked();
    // currentText is empty while no item is chosen.
    s.DBType = cbxDatabaseType->currentText().toLocal8Bit().toStdString();
    s.DBServerName = Text(edtDBServerName);
    s.DBName = Text(edtDBName);
    s.DBUserName = Text(edtDBUserName);
    s.DBPassword = Text(edtDBPassword);
    return s;
}

// False before the first test, since only btnTestClick creates attempt_.
bool TfrmChannelSetting::Testing() const { return attempt_ != nullptr && attempt_->Running(); }

bool TfrmChannelSetting::RepositoryComplete() const {
    // The password is not required; if any of the other four is missing, the repository is
    // incomplete.
    return cbxDatabaseType->currentIndex() >= 0 && !edtDBServerName->text().isEmpty() &&
           !edtDBName->text().isEmpty() && !edtDBUserName->text().isEmpty();
}

void TfrmChannelSetting::bbOKClick() {
    // OK does nothing while a test is connecting.
    if (Testing()) return;
    // Commits the typed interval now, so the value that Settings later reads is the corrected one
    // and not an older value.
    setScanInterval->interpretText();
    if (edtDescription->text().isEmpty() || edtRuleFile->text().isEmpty() ||
        edtScannedLocation->text().isEmpty() || edtProcessedLocation->text().isEmpty()) {
        Warn("Setting fields for Description, Rule File, Scanned Location or Processed Location "
             "must not be empty!");
        return;
    }
    // The description names the channel's log file in the program folder.
    if (!CanNameLogFile(Text(edtDescription))) {
        Warn("Description must not contain \"/\" or control characters, and must not be \".\" "
             "or \"..\"!");
        return;
    }
    // editedChannelId_ lets the channel being edited keep its own description; a new channel's -1
    // matches none.
    if (editChannels_.DescriptionUsedByOther(Text(edtDescription), editedChannelId_)) {
        Warn("Description already used by other Channel!\r\nPlease use enter a different "
             "Description.");
        return;
    }
    // Two spellings of one folder ("/in" and "/in/", "/a/../in", a link) are one folder: the
    // channel would otherwise move each file into the folder it scans and take it again.
    if (FolderIdentity(edtScannedLocation->text()) == FolderIdentity(edtProcessedLocation->text())) {
        Warn("Scanned Location and Processed Location must not be the same!");
        return;
    }
    if (!RepositoryComplete()) {
        Warn("All setting fields for Data Repository must not be empty!");
        return;
    }
    if (!ExtensionAcceptable(edtFileExt->text())) {
        Warn("File Extension must be empty, or one dot followed by the extension without "
             "blanks, for example .txt!");
        return;
    }
    // The server is stored in the form the channel's connection text needs.
    const std::optional<std::string> server = ServerNameForConnection(Text(edtDBServerName));
    // A server text that the function refuses leaves the dialog open with this warning.
    if (!server) {
        Warn(kServerNameForms);
        return;
    }
    // The fields are rewritten only here, after every check has passed, so a refused OK leaves
    // them as typed.
    edtDBServerName->setText(QString::fromLocal8Bit(*server));
    edtScannedLocation->setText(WithDelimiter(edtScannedLocation->text()));
    edtProcessedLocation->setText(WithDelimiter(edtProcessedLocation->text()));
    accept();
}

void TfrmChannelSetting::btnBrowseScriptClick() {
    // The picker starts in the rules folder under ExePath; an empty result keeps the current file.
    const QString file = PickRuleFile(this, QString::fromLocal8Bit(ExePath() + "rules"));
    if (!file.isEmpty()) edtRuleFile->setText(file);
}

void TfrmChannelSetting::btnBrowseClick() {
    // lastPickerStart_ is shared by both folder pickers, so an empty field starts the picker where
    // its previous use started.
    if (!edtScannedLocation->text().isEmpty()) lastPickerStart_ = edtScannedLocation->text();
    const QString folder = PickFolder(this, "Scanned Location", lastPickerStart_);
    // An empty result keeps the field's text.
    if (!folder.isEmpty()) edtScannedLocation->setText(folder);
}

void TfrmChannelSetting::btnBrowseProcessedClick() {
    // The picker starts from the processed location, else from the scanned one, else where a
    // picker last started.
    if (!edtProcessedLocation->text().isEmpty())
        lastPickerStart_ = edtProcessedLocation->text();
    else if (!edtScannedLocation->text().isEmpty())
        lastPickerStart_ = edtScannedLocation->text();
    const QString folder = PickFolder(this, "Processed Location", lastPickerStart_);
    if (!folder.isEmpty()) edtProcessedLocation->setText(folder);
}

void TfrmChannelSetting::cbxLogClick() {
    // Without a description, the log file's name cannot be shown.
    if (edtDescription->text().isEmpty()) {
        Warn("Please enter a Channel description first!");
        return;
    }
    // The path is ExePath followed by the description and ".log".
    tvGn::ShowMsg("Log file will be located at \"" + ExePath() + Text(edtDescription) + ".log\"",
                  tvMsgInformation, tvBtnOK, 0);
}

void TfrmChannelSetting::SetButtonsEnabled(bool enabled) {
    // Cancel is disabled too, so the dialog's buttons cannot close it while a test connects.
    for (QPushButton* button :
         {btnBrowseScript, btnBrowse, btnBrowseProcessed, btnTest, bbOK, bbnCancel})
        button->setEnabled(enabled);
}

void TfrmChannelSetting::btnTestClick() {
    // A second click while connecting starts nothing.
    if (Testing()) return;
    if (!RepositoryComplete()) {
        Warn("Please enter the settings for Data Repository first!");
        return;
    }
    // The same server check as OK, but here the field keeps its text.
    const std::optional<std::string> server = ServerNameForConnection(Text(edtDBServerName));
    if (!server) {
        Warn(kServerNameForms);
        return;
    }
    // Created once and reused for later tests, so Finished is connected to TestFinished only once.
    if (attempt_ == nullptr) {
        attempt_ = std::make_unique<ConnectionAttempt>();
        connect(attempt_.get(), &ConnectionAttempt::Finished, this,
                &TfrmChannelSetting::TestFinished);
    }
    // The database type is not passed: the data-access library tells the kinds apart by
    // the connection text.
    const std::string database = *server + ":" + Text(edtDBName);
    SetButtonsEnabled(false);
    Animate1->setVisible(true);
    // A form without a playable picture shows its text instead.
    if (movie_->isValid()) movie_->start();
    // The owner (the main window) stands for the application window handle.
    attempt_->Start(database, Text(edtDBUserName), Text(edtDBPassword), parentWidget());
}

void TfrmChannelSetting::TestFinished(int32_t handle) {
    // Closed on every way out, also when the dialog was closed meanwhile.
    struct Release {
        int32_t handle;
        ~Release() {
            if (handle >= 0) tvDa::DisconnectDB(handle);
        }
    } release{handle};
    // The form is restored before the visibility check, so a dialog hidden meanwhile is left
    // enabled as well.
    movie_->stop();
    Animate1->setVisible(false);
    SetButtonsEnabled(true);
    if (!isVisible()) return;  // closed while connecting: nobody to tell
    // A non-negative handle means the connection succeeded; release still closes it afterwards.
    if (handle >= 0)
        tvGn::ShowMsg("Connection Test PASSED!", tvMsgInformation, tvBtnOK, 0);
    else if (attempt_->Reason().empty())
        Warn("Connection Test FAILED!");
    else  // the database's own reason as the second line
        Warn("Connection Test FAILED!\r\n" + attempt_->Reason());
}

}  // namespace quillon
