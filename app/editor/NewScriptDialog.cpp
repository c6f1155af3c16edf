/*
 * Builds the New Script dialog: three radio buttons in one QButtonGroup with ids 0 to 2, plus OK
 * and Cancel. No language is checked at first, so OK starts disabled. Each click on a language
 * re-enables it according to the checked id. After exec, Language reports that id to the caller.
 */
#include "NewScriptDialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quillon {

TfrmNewScript::TfrmNewScript(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("TfrmNewScript");
    setWindowTitle("New Script");

    rgpLanguage = new QGroupBox("Language Syntax:", this);
    rgpLanguage->setObjectName("rgpLanguage");
    languages_ = new QButtonGroup(this);
    auto* items = new QVBoxLayout(rgpLanguage);
    const char* names[] = {"Basic", "C++", "Pascal"};
    // The loop index becomes the button's id, which is what Language returns. The order of the
    // names therefore fixes the numbering.
    for (int i = 0; i < 3; ++i) {
        auto* item = new QRadioButton(names[i], rgpLanguage);
        item->setObjectName(QString("rgpLanguage%1").arg(i));
        languages_->addButton(item, i);
        items->addWidget(item);
    }
    connect(languages_, &QButtonGroup::idClicked, this, [this] { rgpLanguageClick(); });

    btnOK = new QPushButton("&OK", this);
    btnOK->setObjectName("btnOK");
    // Disabled so the dialog cannot be accepted while Language() is still -1.
    btnOK->setEnabled(false);
    btnOK->setDefault(true);
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgpLanguage);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int TfrmNewScript::Language() const { return languages_->checkedId(); }

// Once a radio button in the group is checked, it cannot be unchecked by clicking, so OK stays
// enabled from then on.
void TfrmNewScript::rgpLanguageClick() { btnOK->setEnabled(Language() >= 0); }

}  // namespace quillon
