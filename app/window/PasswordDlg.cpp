/*
 * Builds the password prompt in code: a labelled, masked line edit above a right-aligned OK and
 * Cancel row, where OK accepts and Cancel rejects; PasswordText is read after exec returns.
 */
#include "PasswordDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

TPasswordDlg::TPasswordDlg(QWidget* parent)
    // A title without buttons; Esc still cancels. Qt centres a dialog on its parent.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("PasswordDlg");
    setWindowTitle("Enter Password");

    Password = new QLineEdit;
    Password->setObjectName("Password");
    Password->setEchoMode(QLineEdit::Password);
    Password->setStyleSheet("lineedit-password-character: 42");  // '*' for every character
    // SetFixedSize below freezes the dialog at its size hint, so this width is what keeps the box
    // wide enough to type into.
    Password->setMinimumWidth(240);
    auto* label = new QLabel("&Password:");
    label->setObjectName("Label1");
    label->setBuddy(Password);
    OKBtn = new QPushButton("OK");
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel");
    CancelBtn->setObjectName("CancelBtn");
    // With auto-default off, focusing Cancel does not make it the default, so Enter still means
    // OK.
    CancelBtn->setAutoDefault(false);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Password);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Typing goes straight into the password box when the dialog opens.
    Password->setFocus();
}

QString TPasswordDlg::PasswordText() const { return Password->text(); }

}  // namespace quillon
