/*
 * Builds the About box, titles it, and makes its Close button accept the dialog, which ends
 * exec().
 */
#include "AboutDialog.h"

#include <QPushButton>

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAbout");
    setWindowTitle("About Tavmere Quillon");
    bbClose = new QPushButton("&Close", this);
    connect(bbClose, &QPushButton::clicked, this, &QDialog::accept);
}
