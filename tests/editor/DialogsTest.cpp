// The new-rule and find dialogs on their own.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "FindDialog.h"
#include "NewScriptDialog.h"

using namespace quillon;

namespace {

// Nothing is checked at first, so Language() reports -1 and OK stays disabled until a language
// radio button is clicked, while Cancel can be used from the start.
TEST(NewScriptDialog, OkOnlyOnceALanguageIsChosen) {
    QWidget owner;
    TfrmNewScript dialog(&owner);
    EXPECT_EQ(dialog.windowTitle(), "New Script");
    EXPECT_EQ(dialog.findChild<QGroupBox*>("rgpLanguage")->title(), "Language Syntax:");
    auto* ok = dialog.findChild<QPushButton*>("btnOK");
    auto* cancel = dialog.findChild<QPushButton*>("btnCancel");
    EXPECT_EQ(ok->text(), "&OK");
    EXPECT_EQ(cancel->text(), "&Cancel");
    QStringList items;
    // The buttons are found by the group's name plus an index from 0 to 2, and that index is what
    // Language() returns: clicking rgpLanguage2, Pascal, gives 2.
    for (int i = 0; i < 3; ++i) {
        auto* item = dialog.findChild<QRadioButton*>(QString("rgpLanguage%1").arg(i));
        items << item->text();
        EXPECT_FALSE(item->isChecked());
    }
    EXPECT_EQ(items, QStringList({"Basic", "C++", "Pascal"}));
    EXPECT_EQ(dialog.Language(), -1);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint);

    // exec() blocks in its own event loop, so the clicks are queued on a zero-delay timer that
    // fires only once that loop runs.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.findChild<QRadioButton*>("rgpLanguage2")->click();
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.Language(), 2);
}

TEST(NewScriptDialog, CancelAndTheCloseBoxGiveNoRuleEvenAfterAChoice) {
    QWidget owner;
    // Each way out gets a fresh dialog with Basic already chosen, and the streamed flag names the
    // failing case.
    for (bool closeBox : {false, true}) {
        TfrmNewScript dialog(&owner);
        QTimer::singleShot(0, &dialog, [&] {
            dialog.findChild<QRadioButton*>("rgpLanguage0")->click();
            if (closeBox)
                dialog.close();
            else
                dialog.findChild<QPushButton*>("btnCancel")->click();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected) << closeBox;
    }
}

// SetText before exec leaves the text selected when the dialog shows, and Return in the field goes
// to the default Find button, which accepts.
TEST(FindDialog, OpensWithTheLastTextSelectedAndEnterConfirms) {
    QWidget owner;
    TFrmFind dialog(&owner);
    EXPECT_EQ(dialog.windowTitle(), "Find...");
    // With no close box, no system menu and a single push button, Find is how this dialog ends.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
    auto* button = dialog.findChild<QPushButton*>("btnTestSetup");
    EXPECT_EQ(button->text(), "&Find");
    EXPECT_TRUE(button->isDefault());
    EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 1);
    dialog.SetText("needle");
    auto* field = dialog.findChild<QLineEdit*>("edtText");
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(field->selectedText(), "needle");
        QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.Text(), "needle");
}

}  // namespace
