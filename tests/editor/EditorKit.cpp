/*
 * Implements the dialog steps for the editor's window scripts, the editor fixture and the test
 * program's entry point. NewScript and Find each register, through OnModal, a handler for a dialog
 * with the given object name. Each handler records the dialog in seen, sets the dialog's fields
 * and presses its button. main builds the QApplication and binds tvGn before any test runs, then
 * releases tvGn after the tests.
 */
#include "EditorKit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <fstream>
#include <sstream>

#include "tvGnHeader.h"

using namespace quillon;

namespace testsupport {

EditorScript& EditorScript::NewScript(int language, bool ok) {
    OnModal("TfrmNewScript", [this, language, ok](QWidget* w) {
        // The entry holds only the dialog's object name, so a test can check that the dialog came
        // up and in which order.
        seen.push_back({w->objectName(), {}, {}, {}, {}, false});
        if (language >= 0) {
            auto* item = w->findChild<QRadioButton*>(QString("rgpLanguage%1").arg(language));
            // ASSERT_NE returns only from this handler, so a missing radio button ends the step
            // before any button is pressed.
            ASSERT_NE(item, nullptr);
            item->click();
        }
        auto* button = w->findChild<QPushButton*>(ok ? "btnOK" : "btnCancel");
        ASSERT_NE(button, nullptr);
        // A disabled OK or Cancel fails the test here; it is still clicked afterwards.
        EXPECT_TRUE(button->isEnabled());
        button->click();
    });
    return *this;
}

EditorScript& EditorScript::Find(const char* text) {
    const bool type = text != nullptr;
    const QString typed = type ? QString::fromUtf8(text) : QString();
    OnModal("TFrmFind", [this, type, typed](QWidget* w) {
        auto* field = w->findChild<QLineEdit*>("edtText");
        ASSERT_NE(field, nullptr);
        // The text the dialog offers is kept as the entry's text before anything is typed, so
        // tests can see what Find pre-selected.
        seen.push_back({w->objectName(), field->selectedText(), {}, {}, {}, false});
        if (type) {
            // Typing replaces the selected text.
            if (typed.isEmpty())
                QTest::keyClick(field, Qt::Key_Delete);
            else
                QTest::keyClicks(field, typed);
        }
        // Enter confirms the dialog with whatever the field now holds, including the offered text
        // when nothing was typed.
        QTest::keyClick(field, Qt::Key_Return);
    });
    return *this;
}

EditorFixture::EditorFixture() {
    // The editor's rules folder is the temporary folder, so file dialogs open there.
    editor = std::make_unique<TfrmScriptEditor>(dir.Path());
    editor->show();
}

EditorFixture::~EditorFixture() {
    // Closed without questions.
    editor.reset();
}

}  // namespace testsupport

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Quillon");
    testing::InitGoogleTest(&argc, argv);
    // Without the bound library no test runs, and the program exits with 1.
    if (!tvGn::Bind()) {
        std::fprintf(stderr, "%s not loaded\n", tvGn::kFileName);
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    tvGn::Release();
    return status;
}
