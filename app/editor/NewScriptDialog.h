// "New Script": asks for the syntax of a new rule. Created for one use by the rule editor.
#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace quillon {

class TfrmNewScript : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewScript(QWidget* parent);

    // The chosen language: 0 Basic, 1 C++, 2 Pascal; -1 while none is chosen.
    int Language() const;

private:
    void rgpLanguageClick();

    QGroupBox* rgpLanguage;
    QButtonGroup* languages_;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

}  // namespace quillon
