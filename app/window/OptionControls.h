// The Settings page's controls of the system options: one for each row of the option table
// that has a Page, made from the table into the "System Settings:" group, shown from a
// SystemOptions and read back for a save. Main thread only.
//
// Layout: the [System] check boxes in the first column in table order, a box whose option
// needs another flag indented under it; the [Security] controls beside them; the other
// [System] fields (text, folder, number, choice) in full rows below. A control whose
// option needs a flag is enabled only while that flag's box is ticked, and a check box
// unticked with it.
#pragma once

#include <QObject>
#include <vector>

#include "SystemOptions.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace quillon {

struct OptionRow;

class OptionControls : public QObject {
    Q_OBJECT

public:
    // The controls become children of `group` and are laid out in a grid set on it; the
    // object itself is owned by the group too.
    explicit OptionControls(QGroupBox* group);

    // Every control as `options` holds it (no signal is sent); then FollowNeeds.
    void Show(const SystemOptions& options);
    // `base` with each option that has a control as the control shows it. A flag that needs
    // another counts only while that one is ticked; a text loses the blanks around it, a
    // password keeps them.
    SystemOptions Shown(SystemOptions base) const;
    // Enables each control whose option needs a flag exactly while that flag's box is ticked.
    void FollowNeeds();

private:
    struct Control {
        const OptionRow* row = nullptr;
        QCheckBox* box = nullptr;
        QLineEdit* edit = nullptr;
        QSpinBox* number = nullptr;
        QComboBox* choice = nullptr;
        QLineEdit* confirm = nullptr;  // a password's second box
        std::vector<QWidget*> parts;   // everything FollowNeeds enables or disables
    };

    Control Make(const OptionRow& row, QGroupBox* group);
    const Control* Find(const char* section, const char* key) const;
    // A check box just went off: the boxes that need it go off too.
    void Unticked(const Control& control);

    std::vector<Control> controls_;
};

}  // namespace quillon
