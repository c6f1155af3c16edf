/*
 * Runs the rule editor's file dialogs and its file error box, each a modal Qt dialog created and
 * executed on the stack. Every Ask function returns an empty string when the operator cancels, so
 * callers tell a choice from none by checking for empty. The save dialog takes its filter and
 * default suffix from the rule-language tables, indexed by the language number. The save dialog
 * also asks here before replacing an existing file.
 */
#include "RuleFileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "RuleLanguages.h"
#include "tvGnHeader.h"

namespace quillon {

QString AskRuleToOpen(QWidget* parent, const QString& rulesFolder) {
    QFileDialog dialog(parent, "Open");
    dialog.setObjectName("dlgOpen");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(rulesFolder);
    dialog.setNameFilters({"Tavmere Quillon Rule (*.arb *.arc *.arp)", "Tavmere Quillon Rule in Basic (*.arb)",
                           "Tavmere Quillon Rule in C++ (*.arc)", "Tavmere Quillon Rule in Pascal (*.arp)"});
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

QString AskRuleToSave(QWidget* parent, const QString& rulesFolder, int language) {
    QFileDialog dialog(parent, "Save As");
    dialog.setObjectName("dlgSave");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The replace question is the editor's own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(rulesFolder);
    dialog.setSizeGripEnabled(true);
    // A language outside the tables, such as -1, leaves the dialog with no filter and no default
    // suffix, so the name is kept exactly as typed.
    if (language >= 0 && language < kRuleLanguages) {
        const QString ext = kRuleExtensions[language];
        dialog.setNameFilter(QString("Tavmere Quillon Rule in %1 (*.%2)").arg(kRuleLanguageNames[language], ext));
        // The suffix is appended only to a typed name that has no suffix of its own.
        dialog.setDefaultSuffix(ext);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    // The path is made absolute so the existence check, the question and the returned path all
    // name the same file, whatever the current directory.
    const QString path = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    if (QFileInfo::exists(path)) {
        const int answer = tvGn::ShowMsg("Are you sure to replace the existing file '" + path.toStdString() + "'?",
                                         tvMsgConfirmation, tvBtnYes | tvBtnCancel, 0);
        // Only Yes keeps the path. Cancel returns empty, as a cancelled dialog does.
        if (answer != tvResYes) return QString();
    }
    return path;
}

QString AskSampleFile(QWidget* parent, const QString& lastSample, const QString& ruleFile) {
    QFileDialog dialog(parent, "Sample input file");
    dialog.setObjectName("dlgSample");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The dialog opens in the last sample's folder with that file selected. Without a last sample
    // it opens in the rule file's folder, and with neither it opens in the dialog's default
    // folder.
    if (!lastSample.isEmpty()) {
        dialog.setDirectory(QFileInfo(lastSample).absolutePath());
        dialog.selectFile(lastSample);
    } else if (!ruleFile.isEmpty()) {
        dialog.setDirectory(QFileInfo(ruleFile).absolutePath());
    }
    dialog.setNameFilters({"All files (*)", "Text files (*.txt *.log *.csv)"});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
}

void ShowRuleFileError(QWidget* parent, const QString& verb, const QString& path, const QString& reason) {
    // The message reads like: Cannot open file "x.arb". followed by the reason. The verb and the
    // reason come from the caller.
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                    "Cannot " + verb + " file \"" + path + "\". " + reason, QMessageBox::Ok, parent);
    box.setObjectName("FileError");
    // Plain text, so a path or reason containing < or & is shown literally instead of being read
    // as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace quillon
