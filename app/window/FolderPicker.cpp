/*
 * A modal folder chooser built on Qt's own, non-native QFileDialog. It is subclassed so that a
 * typed folder that does not exist can be created before the dialog closes. The constructor fixes
 * the dialog to directories only and re-enables the Open button, which the toolkit disables for a
 * missing path. accept() then offers to create such a folder through tvGn::ShowMsg and
 * QDir::mkpath, and leaves the dialog open on No or on failure. PickFolder runs the dialog and
 * turns its first selection into the returned path.
 */
#include "FolderPicker.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "tvGnHeader.h"

namespace quillon {

namespace {

class FolderDialog : public QFileDialog {
public:
    FolderDialog(QWidget* parent, const QString& title, const QString& start)
        : QFileDialog(parent, title, start) {
        setObjectName("jsdLocation");
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::ShowDirsOnly);
        setFileMode(QFileDialog::Directory);
        setAcceptMode(QFileDialog::AcceptOpen);
        // The toolkit disables its Open button while the typed folder does not exist; it
        // is enabled again after each of those updates, so a new folder can be typed.
        auto* name = findChild<QLineEdit*>("fileNameEdit");
        auto* box = findChild<QDialogButtonBox*>("buttonBox");
        if (name != nullptr && box != nullptr) {
            // Queued, so the button is re-enabled from the event loop after every handler of this
            // text change has run. An empty or blank name leaves the button as the toolkit set it.
            connect(
                name, &QLineEdit::textChanged, this,
                [name, box] {
                    if (QPushButton* open = box->button(QDialogButtonBox::Open);
                        open != nullptr && !name->text().trimmed().isEmpty())
                        open->setEnabled(true);
                },
                Qt::QueuedConnection);
        }
    }

    void accept() override {
        const QStringList chosen = selectedFiles();
        // A path that already exists goes straight to the normal accept. Only a missing one is
        // offered for creation.
        if (!chosen.isEmpty() && !QFileInfo::exists(chosen.first())) {
            const QString folder = QDir::cleanPath(chosen.first());
            const std::string path = folder.toLocal8Bit().toStdString();
            if (tvGn::ShowMsg("The folder \"" + path + "\" does not exist.\r\nDo you want to create it?",
                              tvMsgConfirmation, tvBtnYes | tvBtnNo, 0) != tvResYes)
                return;
            // mkpath also creates any missing parent folders. Returning here keeps the dialog
            // open, so the operator can pick another folder.
            if (!QDir().mkpath(folder)) {
                tvGn::ShowMsg("The folder \"" + path + "\" could not be created!", tvMsgWarning,
                              tvBtnOK, 0);
                return;
            }
        }
        QFileDialog::accept();
    }
};

}  // namespace

QString PickFolder(QWidget* parent, const QString& title, const QString& startFolder) {
    FolderDialog dialog(parent, title, startFolder);
    // Cancel, or an accept with no selection, gives an empty QString, which callers take as no
    // choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // cleanPath removes a trailing separator and "." or ".." parts. For example,
    // "/data/in/../out/" becomes "/data/out".
    const QString folder = QDir::cleanPath(dialog.selectedFiles().first());
    return folder;
}

}  // namespace quillon
