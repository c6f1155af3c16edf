// TPasswordDlg, the prompt for the settings password that guards the Settings page.
// Created per use by its owner; exec() answers Accepted (OK) or Rejected (Cancel).
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace quillon {

class TPasswordDlg : public QDialog {
    Q_OBJECT

public:
    explicit TPasswordDlg(QWidget* parent = nullptr);

    // What was typed into Password.
    QString PasswordText() const;

private:
    QLineEdit* Password;     // every character shown as "*"
    QPushButton* OKBtn;      // default button, Accepted
    QPushButton* CancelBtn;  // Rejected
};

}  // namespace quillon
