// TfrmAbout, the program's About box. Created per use by its owner, shown modally,
// released. Main thread only.
#pragma once

#include <QDialog>

class QPushButton;

namespace quillon {

class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    // The web address behind the link.
    static constexpr const char* kWebAddress = "https://www.tavmere.example/quillon";

protected:
    void showEvent(QShowEvent* event) override;  // centres the box on the desktop

private:
    QPushButton* bbClose;  // "&Close": closes the box
};

}  // namespace quillon
