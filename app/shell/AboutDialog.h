// TfrmAbout, the About box of the program. Created per use, shown modally, released.
#pragma once

#include <QDialog>

class QPushButton;

class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QPushButton* bbClose;  // "&Close": closes the box
};
