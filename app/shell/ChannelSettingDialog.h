// TfrmChannelSetting, the modal dialog in which the operator creates or edits one channel.
// It stores nothing: the caller creates one dialog per New or Edit, fills the widgets when
// editing (description before cbxLog, so the log notice names the right file), runs exec()
// and reads the widgets back only when the result is Accepted. Main thread only.
#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TChannelObjList;

class TfrmChannelSetting : public QDialog {
    Q_OBJECT

public:
    // editChannels: the editable channel list, consulted only to keep descriptions unique;
    // it must outlive the dialog.
    explicit TfrmChannelSetting(TChannelObjList& editChannels, QWidget* parent = nullptr);
    ~TfrmChannelSetting() override;

    // The ChannelID of the channel being edited; -1 (no channel carries it) for a new one.
    int32_t EditedChannelID = -1;

    QLineEdit* edtDescription;
    QCheckBox* cbxDisabled;
    QCheckBox* cbxLog;
    QLineEdit* edtRuleFile;
    QLineEdit* edtScannedLocation;
    QLineEdit* edtProcessedLocation;
    QLineEdit* edtFileExt;
    QLineEdit* edtFileNameStartsWith;
    QLineEdit* edtFileNameEndsWith;
    QSpinBox* setScanInterval;
    QComboBox* cbxDatabaseType;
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

public slots:
    void bbOKClick();
    void btnBrowseScriptClick();
    void btnBrowseClick();
    void btnBrowseProcessedClick();
    void btnTestClick();
    void cbxLogClick();

private:
    TChannelObjList& editChannels_;
};
