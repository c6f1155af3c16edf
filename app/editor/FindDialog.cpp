/*
 * Builds the one-field Find dialog: a labelled line edit and a default Find button, laid out at a
 * fixed size. The caller fills the field with SetText before showing it and reads Text after it is
 * accepted.
 */
#include "FindDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

TFrmFind::TFrmFind(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("TFrmFind");
    setWindowTitle("Find...");

    auto* label = new QLabel("Enter text to find and press enter:", this);
    edtText = new QLineEdit(this);
    edtText->setObjectName("edtText");
    edtText->setMinimumWidth(280);
    label->setBuddy(edtText);
    // The label text is reused as the field's accessible name.
    edtText->setAccessibleName(label->text());

    btnTestSetup = new QPushButton("&Find", this);
    btnTestSetup->setObjectName("btnTestSetup");
    // As the default button, Find is pressed by Enter in the field, and pressing it accepts the
    // dialog.
    btnTestSetup->setDefault(true);
    btnTestSetup->setAutoDefault(true);
    connect(btnTestSetup, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(edtText, 1);
    row->addWidget(btnTestSetup);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFrmFind::SetText(const QString& text) {
    edtText->setText(text);
    edtText->selectAll();
    edtText->setFocus();
}

QString TFrmFind::Text() const { return edtText->text(); }

}  // namespace quillon
