// Takes screenshots of the rule editor with a Pascal rule and the results of a Test, the
// new-rule dialog and the find dialog, for a look by eye (run under xvfb-run; not a test).
//
//   editor_screenshots RULE SAMPLE_FILE OUTPUT_FOLDER
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <functional>

#include <Qsci/qsciscintilla.h>

#include "RuleTestRun.h"
#include "ScriptEditor.h"
#include "tvGnHeader.h"

using namespace quillon;

namespace {

void Save(QWidget* w, const QString& file) {
    const QPixmap shot = w->screen()->grabWindow(w->winId());
    std::printf("%s %s %dx%d\n", file.toUtf8().constData(), shot.save(file) ? "saved" : "NOT saved", shot.width(),
                shot.height());
}

// When a modal dialog named `name` is up: prepares it, lets it paint, shoots and closes it.
void ShootDialog(const QString& name, const QString& file, std::function<void(QDialog*)> prepare) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != name) return;
        timer->stop();
        timer->deleteLater();
        prepare(dialog);
        QTimer::singleShot(400, dialog, [dialog, file] {
            Save(dialog, file);
            dialog->reject();
        });
    });
    timer->start(20);
}

// Picks `path` in the next file dialog.
void AnswerFileDialog(const QString& path) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        timer->stop();
        timer->deleteLater();
        // Typed into the name field, as a person would (selectFile alone may not be taken
        // before the dialog has listed its folder).
        if (auto* field = dialog->findChild<QLineEdit*>("fileNameEdit"))
            field->setText(path);
        else
            dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
    timer->start(20);
}

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Quillon");
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s RULE SAMPLE_FILE OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    tvGn::Bind();
    const QString out = QString::fromLocal8Bit(argv[3]);
    TfrmScriptEditor editor(QFileInfo(argv[1]).absolutePath().toStdString());
    editor.resize(1100, 720);
    editor.show();
    if (!editor.LoadRule(argv[1])) return 1;
    Wait(300);

    AnswerFileDialog(QString::fromLocal8Bit(argv[2]));
    editor.actTestExecute();
    while (editor.TestRun()->Running()) Wait(50);
    Wait(400);
    Save(&editor, out + "/editor.png");

    ShootDialog("TfrmNewScript", out + "/new-script.png", [](QDialog* d) {
        d->findChild<QRadioButton*>("rgpLanguage2")->click();
    });
    editor.actNewExecute();

    ShootDialog("TFrmFind", out + "/find.png", [](QDialog*) {});
    editor.actFindExecute();

    // A Basic rule with an error: the marker in the margin and the underline.
    if (!editor.LoadRule(QFileInfo(argv[1]).absolutePath().toStdString() + "/demo.arb")) return 1;
    editor.EditArea()->setCursorPosition(9, 0);
    editor.EditArea()->insert("parts = Split(line_content;\r\n");
    ShootDialog("PlainNotice", out + "/compile-error-box.png", [](QDialog*) {});
    editor.actCompileExecute();
    Wait(300);
    Save(&editor, out + "/compile-error.png");
    return 0;
}
