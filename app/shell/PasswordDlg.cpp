/*
 * Builds the password dialog: a masked line edit, and OK and Cancel buttons that accept or reject
 * it, so the dialog's result tells which was pressed.
 */
#include "PasswordDlg.h"

#include <QLineEdit>
#include <QPushButton>

TPasswordDlg::TPasswordDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("PasswordDlg");
    setWindowTitle("Enter Password");
    Password = new QLineEdit(this);
    Password->setEchoMode(QLineEdit::Password);
    OKBtn = new QPushButton("OK", this);
    CancelBtn = new QPushButton("Cancel", this);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}
