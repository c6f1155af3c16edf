/*
 * Builds one Control for each shown row of the option table and places it in a grid on the group.
 * [System] flags go in column 0, controls of other sections in columns 1 and 2, and the remaining
 * [System] fields in full-width rows below whichever of those columns ran longer. Each check box's
 * toggled signal unticks the boxes that need it and re-runs FollowNeeds. Show fills the controls
 * from a SystemOptions with those signals blocked, and Shown hands each control's text back to its
 * row's set before WithNeeds. controls_ is filled once in the constructor, so the indices the
 * toggled handlers capture stay valid.
 */
#include "OptionControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <climits>
#include <cstring>

#include "FolderPicker.h"
#include "OptionTable.h"
#include "OptionsIni.h"

namespace {

// Conversions between the program's local 8-bit strings and Qt text. Std is used only to hand a
// control's value to its row's set.
QString Q(const std::string& text) { return QString::fromLocal8Bit(text); }
std::string Std(const QString& text) { return text.toLocal8Bit().toStdString(); }

// "edtFailedFolder" with `prefix` "lbl" is "lblFailedFolder".
QString Named(const char* prefix, const char* name) { return QString(prefix) + QString(name).mid(3); }

// Lowers only the first character, so "Failed folder" becomes "failed folder" and reads naturally
// inside "Choose the ...".
QString LowerFirst(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toLower();
    return text;
}

// A password box shows "*" for every character, whatever the style's own mark is.
QLineEdit* PasswordEdit(const QString& name, QLabel* label, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet("lineedit-password-character: 42");
    label->setBuddy(edit);
    return edit;
}

}  // namespace

namespace quillon {

OptionControls::OptionControls(QGroupBox* group) : QObject(group) {
    auto* grid = new QGridLayout(group);
    int systemRow = 0;
    int securityRow = 0;
    std::vector<QLayout*> wide;
    for (const OptionRow& row : OptionTable()) {
        // A row without a shown page gets no control at all. A shown but invisible row still gets
        // a Control, kept in controls_ so that Show and Shown carry its value; its widgets are
        // hidden and never added to the grid.
        if (!row.page.shown) continue;
        Control control = Make(row, group);
        if (!row.page.visible) {
            for (QWidget* part : control.parts) part->setVisible(false);
        } else if (std::strcmp(row.section, "System") != 0) {
            // Beside the [System] boxes: a box across both columns, a field under its label.
            if (control.box != nullptr) {
                grid->addWidget(control.box, securityRow++, 1, 1, 2);
            } else {
                // Parts go in pairs, the caption in column 1 and its field in column 2, one grid
                // row per pair; a password's four parts therefore take two rows.
                for (std::size_t i = 0; i + 1 < control.parts.size(); i += 2) {
                    grid->addWidget(control.parts[i], securityRow, 1);
                    grid->addWidget(control.parts[i + 1], securityRow++, 2);
                }
            }
        } else if (control.box != nullptr) {
            // A flag that needs another is indented by 20 pixels, and stays in table order
            // directly below the boxes before it.
            if (row.needs == nullptr) {
                grid->addWidget(control.box, systemRow++, 0);
            } else {
                auto* indented = new QHBoxLayout;
                indented->addSpacing(20);
                indented->addWidget(control.box, 1);
                grid->addLayout(indented, systemRow++, 0);
            }
        } else {
            // These rows are only collected here, because their first grid row is known only once
            // both columns are complete.
            auto* line = new QHBoxLayout;
            for (QWidget* part : control.parts) line->addWidget(part);
            // Index 1 is the field, since parts are caption, field and, for a folder, the Browse
            // button.
            line->setStretch(1, 1);  // the field takes the room
            wide.push_back(line);
        }
        controls_.push_back(control);
    }
    // Full rows start below the longer column: for example, 6 [System] boxes and 4 rows beside
    // them put the first full row at grid row 6.
    int row = std::max(systemRow, securityRow);
    for (QLayout* line : wide) grid->addLayout(line, row++, 0, 1, 3);
    grid->setColumnStretch(0, 1);

    // Connected only after the loop, once controls_ no longer grows, so the captured index i
    // always names the same Control.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].box == nullptr) continue;
        connect(controls_[i].box, &QCheckBox::toggled, this, [this, i](bool on) {
            // Unticked calls setChecked(false) on dependent boxes, which emits their own toggled
            // and so unticks the boxes that depend on them in turn.
            if (!on) Unticked(controls_[i]);
            FollowNeeds();
        });
    }
    // Sets the enabled state before any Show, from the boxes' initial unticked state.
    FollowNeeds();
}

OptionControls::Control OptionControls::Make(const OptionRow& row, QGroupBox* group) {
    Control control;
    control.row = &row;
    const QString name = row.page.name;
    const QString label = row.page.label;
    const QString accessible = row.page.accessible;
    if (row.kind == OptionKind::Flag) {
        control.box = new QCheckBox(label, group);
        control.box->setObjectName(name);
        if (!accessible.isEmpty()) control.box->setAccessibleName(accessible);
        if (*row.page.hint != '\0') control.box->setToolTip(row.page.hint);
        control.parts = {control.box};
        return control;
    }

    auto* caption = new QLabel(label, group);
    caption->setObjectName(Named("lbl", row.page.name));
    QWidget* field = nullptr;
    if (row.kind == OptionKind::Password) {
        // A password has two labelled boxes. Show writes the same value into both, but Shown reads
        // only the first.
        control.edit = PasswordEdit(name, caption, group);
        auto* confirmCaption = new QLabel("Confirm " + label, group);
        confirmCaption->setObjectName(Named("lblConfirm", row.page.name));
        control.confirm = PasswordEdit(Named("edtConfirm", row.page.name), confirmCaption, group);
        control.parts = {caption, control.edit, confirmCaption, control.confirm};
        return control;
    }
    if (row.kind == OptionKind::Integer) {
        control.number = new QSpinBox(group);
        // The table's range is 64-bit while QSpinBox holds int, so both ends are clamped; a
        // highest of 10000000000 becomes INT_MAX.
        control.number->setRange(static_cast<int>(std::max<int64_t>(row.range.lowest, INT_MIN)),
                                 static_cast<int>(std::min<int64_t>(row.range.highest, INT_MAX)));
        if (!row.range.unit.empty()) control.number->setSuffix(" " + Q(row.range.unit));
        field = control.number;
    } else if (row.kind == OptionKind::Choice) {
        control.choice = new QComboBox(group);
        for (const std::string& choice : row.range.choices) control.choice->addItem(Q(choice));
        field = control.choice;
    } else {
        control.edit = new QLineEdit(group);
        field = control.edit;
    }
    field->setObjectName(name);
    if (!accessible.isEmpty()) field->setAccessibleName(accessible);
    if (*row.page.hint != '\0') field->setToolTip(row.page.hint);
    caption->setBuddy(field);
    control.parts = {caption, field};
    if (row.kind == OptionKind::Folder) {
        // Like the other options, a chosen folder is kept by Save and not marked on its own.
        const QString what = LowerFirst(accessible.isEmpty() ? QString(label).remove('&').remove(':') : accessible);
        auto* browse = new QPushButton("Browse...", group);
        browse->setObjectName(Named("bbn", row.page.name));
        browse->setToolTip("Choose the " + what);
        browse->setAccessibleName("Browse for the " + what);
        QLineEdit* edit = control.edit;
        // Only a trailing ':' is removed for the picker's title, unlike the tooltip text above,
        // where every ':' is removed.
        const QString title = QString(label).remove('&').remove(QRegularExpression(":$"));
        connect(browse, &QPushButton::clicked, this, [edit, title] {
            // The picker starts at the folder currently typed; an empty answer (cancelled) leaves
            // the text unchanged.
            const QString chosen = PickFolder(edit->window(), title, edit->text());
            if (!chosen.isEmpty()) edit->setText(chosen);
        });
        control.parts.push_back(browse);
    }
    return control;
}

// Compares row pointers against FindOption's result, so the answer is null for an option that has
// no control.
const OptionControls::Control* OptionControls::Find(const char* section, const char* key) const {
    for (const Control& control : controls_)
        if (control.row == FindOption(section, key)) return &control;
    return nullptr;
}

void OptionControls::Unticked(const Control& control) {
    for (const Control& other : controls_)
        if (other.box != nullptr && other.row->needs != nullptr &&
            Find(other.row->section, other.row->needs) == &control)
            other.box->setChecked(false);
}

// A dependent control stays enabled when what it needs has no control or is not a flag.
void OptionControls::FollowNeeds() {
    for (const Control& control : controls_) {
        if (control.row->needs == nullptr) continue;
        const Control* needed = Find(control.row->section, control.row->needs);
        const bool on = needed == nullptr || needed->box == nullptr || needed->box->isChecked();
        for (QWidget* part : control.parts) part->setEnabled(on);
    }
}

void OptionControls::Show(const SystemOptions& options) {
    for (const Control& control : controls_) {
        const QString value = Q(control.row->text(options));
        if (control.box != nullptr) {
            const QSignalBlocker quiet(control.box);  // no box of a needed flag unticks another here
            control.box->setChecked(value == "1");
        }
        if (control.edit != nullptr) control.edit->setText(value);
        if (control.confirm != nullptr) control.confirm->setText(value);
        // toInt gives 0 for text that is not a number, and the spin box then holds its value
        // within its range.
        if (control.number != nullptr) control.number->setValue(value.toInt());
        if (control.choice != nullptr) control.choice->setCurrentText(value);
    }
    FollowNeeds();
}

SystemOptions OptionControls::Shown(SystemOptions base) const {
    for (const Control& control : controls_) {
        QString value;
        if (control.box != nullptr) value = control.box->isChecked() ? "1" : "0";
        if (control.edit != nullptr)
            value = control.row->kind == OptionKind::Password ? control.edit->text() : control.edit->text().trimmed();
        if (control.number != nullptr) value = QString::number(control.number->value());
        if (control.choice != nullptr) value = control.choice->currentText();
        // The reason that set may write into `why` is not read here.
        std::string why;
        control.row->set(base, Std(value), *control.row, why);
    }
    return WithNeeds(base);
}

}  // namespace quillon
