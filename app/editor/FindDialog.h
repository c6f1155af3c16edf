// "Find...": asks for the text to search for. Created for one use by the rule editor; Enter
// confirms, and there is no Cancel (Escape closes it without a result).
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace quillon {

class TFrmFind : public QDialog {
    Q_OBJECT
public:
    explicit TFrmFind(QWidget* parent);

    // Fills the field with the last search text, selected so that typing replaces it.
    void SetText(const QString& text);
    QString Text() const;

private:
    QLineEdit* edtText;
    QPushButton* btnTestSetup;
};

}  // namespace quillon
