// TfrmChannelSetting, the modal dialog in which the operator creates or edits one channel.
// It stores nothing: the caller creates one dialog per New or Edit, hands it the channel's
// settings when editing (SetSettings), runs exec() and takes Settings() only when the
// result is Accepted. Main thread only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

#include "ChannelSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMovie;
class QPushButton;
class QSpinBox;

namespace quillon {

class ChannelSettingsList;

class ConnectionAttempt;

class TfrmChannelSetting : public QDialog {
    Q_OBJECT

public:
    // editChannels: the editable channel list, consulted only to keep descriptions unique;
    // it must outlive the dialog.
    explicit TfrmChannelSetting(const ChannelSettingsList& editChannels, QWidget* parent = nullptr);
    // A connection test still running is waited for and its connection closed.
    ~TfrmChannelSetting() override;

    // Shows `settings` for editing; their ChannelID becomes EditedChannelID. The
    // description is set before the log box, so that the log notice that ticking the box
    // shows names the channel's own file.
    void SetSettings(const ChannelSettings& settings);
    // The settings last set with every entry replaced by what the widgets show (a new
    // channel's start from the defaults).
    ChannelSettings Settings() const;

    // The ChannelID of the channel being edited (SetSettings); -1 (no channel carries it)
    // for a new one.
    int32_t EditedChannelID() const { return editedChannelId_; }

    // True while a connection test is connecting.
    bool Testing() const;

public slots:
    // The checks of OK, in order; the first failure shows its warning and keeps the dialog
    // open with every entry as typed. When all pass, both locations end in '/' and the
    // dialog is accepted.
    void bbOKClick();
    void btnBrowseScriptClick();
    void btnBrowseClick();
    void btnBrowseProcessedClick();
    // Connects to the entered repository off the main thread while the animation plays;
    // every button is disabled until ConnectDB returns, then PASSED or FAILED is shown and
    // the test connection closed.
    void btnTestClick();
    void cbxLogClick();

private:
    // The widgets, owned by the dialog; found by their object names.
    QLineEdit* edtDescription;
    QCheckBox* cbxDisabled;
    QCheckBox* cbxLog;  // hidden; every change of its state shows the log notice
    QLineEdit* edtRuleFile;  // read-only: set through btnBrowseScript
    QLineEdit* edtScannedLocation;
    QLineEdit* edtProcessedLocation;
    QLineEdit* edtFileExt;
    QLineEdit* edtFileNameStartsWith;
    QLineEdit* edtFileNameEndsWith;
    QSpinBox* setScanInterval;   // 0..999999999; a text that is no number reads 0
    QComboBox* cbxDatabaseType;  // "MySQL", "Firebird", or no item selected
    QLineEdit* edtDBServerName;
    QLineEdit* edtDBName;
    QLineEdit* edtDBUserName;
    QLineEdit* edtDBPassword;
    QPushButton* btnBrowseScript;
    QPushButton* btnBrowse;
    QPushButton* btnBrowseProcessed;
    QPushButton* btnTest;
    QPushButton* bbOK;
    QPushButton* bbnCancel;
    // Plays ExePath + "Server.gif" while a connection test runs; hidden otherwise.
    QLabel* Animate1;

    int32_t editedChannelId_ = -1;

    // Loads the animation; without a playable picture the test runs with a text instead.
    void FormCreate();
    void TestFinished(int32_t handle);
    void SetButtonsEnabled(bool enabled);
    bool RepositoryComplete() const;

    const ChannelSettingsList& editChannels_;
    ChannelSettings base_;  // what SetSettings gave; the entries the dialog does not show
    QMovie* movie_;  // owned by the dialog (QObject parent)
    std::unique_ptr<ConnectionAttempt> attempt_;
    QString lastPickerStart_;  // the folder picker's start folder of its previous use
};

}  // namespace quillon
