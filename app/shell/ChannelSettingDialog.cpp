/*
 * Builds the channel dialog's widgets with their starting values. The dialog keeps no channel data
 * of its own: the caller writes a channel into the public widgets before exec() and reads them
 * back afterwards. bbOKClick accepts the dialog, so exec() returns Accepted, the only result on
 * which the caller reads the widgets.
 */
#include "ChannelSettingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "ChannelObjList.h"

TfrmChannelSetting::TfrmChannelSetting(TChannelObjList& editChannels, QWidget* parent)
    : QDialog(parent), editChannels_(editChannels) {
    setObjectName("frmChannelSetting");
    setWindowTitle("Channel Setting");
    edtDescription = new QLineEdit(this);
    cbxDisabled = new QCheckBox("Disabled", this);
    cbxLog = new QCheckBox("Log activities", this);
    edtRuleFile = new QLineEdit(this);
    edtScannedLocation = new QLineEdit(this);
    edtProcessedLocation = new QLineEdit(this);
    edtFileExt = new QLineEdit(".", this);
    edtFileNameStartsWith = new QLineEdit(this);
    edtFileNameEndsWith = new QLineEdit(this);
    setScanInterval = new QSpinBox(this);
    // The range must be set before the value, because a QSpinBox starts with the range 0 to 99 and
    // would clamp 1000 down to 99.
    setScanInterval->setRange(0, 999999999);
    setScanInterval->setValue(1000);
    cbxDatabaseType = new QComboBox(this);
    cbxDatabaseType->addItems({"MySQL", "Firebird"});
    // Index -1 leaves no type selected, so currentText() is empty. A new channel read back without
    // a choice gets an empty DBType.
    cbxDatabaseType->setCurrentIndex(-1);
    edtDBServerName = new QLineEdit(this);
    edtDBName = new QLineEdit(this);
    edtDBUserName = new QLineEdit(this);
    edtDBPassword = new QLineEdit(this);
    btnBrowseScript = new QPushButton("&Browse", this);
    btnBrowse = new QPushButton("Browse", this);
    btnBrowseProcessed = new QPushButton("Browse", this);
    btnTest = new QPushButton("&Test Connection", this);
    bbOK = new QPushButton("OK", this);
    bbnCancel = new QPushButton("Cancel", this);
}

TfrmChannelSetting::~TfrmChannelSetting() = default;

// Accepting is what makes the caller's exec() return QDialog::Accepted.
void TfrmChannelSetting::bbOKClick() { accept(); }
void TfrmChannelSetting::btnBrowseScriptClick() {}
void TfrmChannelSetting::btnBrowseClick() {}
void TfrmChannelSetting::btnBrowseProcessedClick() {}
void TfrmChannelSetting::btnTestClick() {}
void TfrmChannelSetting::cbxLogClick() {}
