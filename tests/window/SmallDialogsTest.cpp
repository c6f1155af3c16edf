// The password prompt and the About box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include "AboutDialog.h"
#include "DialogKit.h"
#include "PasswordDlg.h"
#include "UiScript.h"

using namespace quillon;

namespace {

TEST(PasswordDlg, HidesTheTextAndAnswersOkOrCancel) {
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    struct Case {
        const char* typed;
        bool ok;  // OK button (else Cancel)
        int expected;
    };
    // Three cases: text with OK, empty text with OK (still accepted), and text with Cancel.
    for (const Case& c : {Case{"s3cret", true, QDialog::Accepted}, Case{"", true, QDialog::Accepted},
                          Case{"s3cret", false, QDialog::Rejected}}) {
        TPasswordDlg dlg(&owner);
        auto* password = testsupport::Child<QLineEdit>(&dlg, "Password");
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(dlg.windowTitle(), "Enter Password");
        // Without a close button only OK or Cancel can end the dialog.
        EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        // The style is asked which character hides the text; it must be '*'.
        EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), '*');
        EXPECT_TRUE(testsupport::Child<QPushButton>(&dlg, "OKBtn")->isDefault());
        testsupport::UiScript script;
        QString seen;
        QPoint centre;
        // Runs once the dialog shows inside exec; the keys go to the focused widget, so seen
        // matches only if the password field has the focus.
        script.OnWindow("PasswordDlg", [&](QWidget* w) {
            // Typed into the focused field; Enter takes the default button.
            QTest::keyClicks(QApplication::focusWidget(), c.typed);
            seen = password->text();
            centre = w->geometry().center();
            // Return takes the default OK button; Cancel is clicked only after this callback
            // returns.
            if (c.ok)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                script.ClickLater(testsupport::Child<QPushButton>(&dlg, "CancelBtn"));
        });
        EXPECT_EQ(dlg.exec(), c.expected) << c.typed;
        script.ExpectFinished();
        EXPECT_EQ(seen, c.typed);
        EXPECT_EQ(dlg.PasswordText(), c.typed);
        // The dialog must be centred on its owner to within 2 pixels of Manhattan distance.
        EXPECT_LE((centre - owner.geometry().center()).manhattanLength(), 2);
    }
    TPasswordDlg dlg(&owner);
    // The accessible names come from a fresh dialog.
    EXPECT_EQ(testsupport::AccessibleName(testsupport::Child<QLineEdit>(&dlg, "Password")), "Password:");
    EXPECT_EQ(testsupport::AccessibleName(testsupport::Child<QPushButton>(&dlg, "OKBtn")), "OK");
    EXPECT_EQ(testsupport::AccessibleName(testsupport::Child<QPushButton>(&dlg, "CancelBtn")), "Cancel");
}

TEST(AboutBox, ShowsTheProductAndClosesCentredOnTheDesktop) {
    QWidget owner;
    owner.setGeometry(0, 0, 300, 200);
    owner.show();
    TfrmAbout about(&owner);
    EXPECT_EQ(about.windowTitle(), "About Tavmere Quillon");
    EXPECT_FALSE(about.windowFlags() & Qt::WindowCloseButtonHint);
    QStringList texts;
    for (QLabel* label : about.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Tavmere Quillon"));
    EXPECT_TRUE(texts.contains("Version 1.0"));
    EXPECT_TRUE(texts.join('\n').contains(TfrmAbout::kWebAddress));
    // The licences of the libraries it is built on.
    const QString licences = about.findChild<QLabel*>("Licences")->text();
    // The lines hold an en dash (U+2013), so they are read as UTF-8.
    for (const char* line : {"Qt 6 \u2013 GNU Lesser General Public License v3",
                             "QScintilla \u2013 GNU General Public License v3",
                             "Firebird client \u2013 Initial Developer's Public License",
                             "MariaDB Connector/C \u2013 GNU Lesser General Public License v2.1"})
        EXPECT_TRUE(licences.contains(QString::fromUtf8(line))) << line;
    auto* bbClose = testsupport::Child<QPushButton>(&about, "bbClose");
    ASSERT_NE(bbClose, nullptr);
    EXPECT_EQ(bbClose->text(), "&Close");
    EXPECT_EQ(bbClose->toolTip(), "Close");
    EXPECT_EQ(testsupport::AccessibleName(bbClose), "Close");

    testsupport::UiScript script;
    QPoint centre;
    script.OnWindow("frmAbout", [&](QWidget* w) {
        // frameGeometry includes the window frame; it is centred on the screen's available area,
        // not on the owner.
        centre = w->frameGeometry().center();
        script.ClickLater(bbClose);
    });
    // exec returns once the scripted click on Close has ended the box.
    about.exec();
    script.ExpectFinished();
    // The tolerance is 8 pixels of Manhattan distance.
    EXPECT_LE((centre - about.screen()->availableGeometry().center()).manhattanLength(), 8);
}

}  // namespace
