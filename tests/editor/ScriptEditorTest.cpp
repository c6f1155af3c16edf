// The rule editor window: its state without a rule, opening, New, Save and Save As,
// closing with unsaved changes, Compile and Find, every dialog answered by the test.
#include <gtest/gtest.h>

#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>

#include "BasicHighlighter.h"
#include "EditorKit.h"

using testsupport::EditorScript;
using testsupport::EditorFixture;
using testsupport::ReadFile;
using testsupport::WriteFile;
using namespace quillon;

namespace {

// Finds the window's action by object name; it is nullptr when no child has that name.
QAction* Action(TfrmScriptEditor& w, const char* name) { return w.findChild<QAction*>(name); }
// Text of status-bar label sbrStatusPanel<i>; the tests read panel 0 as the file path and panel 1
// as the language name.
QString Panel(TfrmScriptEditor& w, int i) {
    return w.findChild<QLabel*>(QString("sbrStatusPanel%1").arg(i))->text();
}
// Keeps the children in their order, so a comparison also checks how they are sorted.
QStringList Children(QTreeWidgetItem* item) {
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
    return out;
}

TEST(ScriptEditor, WithoutARuleOnlyNewOpenCloseFindAndRestoreAreUsable) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    EXPECT_EQ(w.windowTitle(), "Rule Editor");
    // With no rule loaded, the area takes no typing.
    EXPECT_FALSE(w.EditArea()->isEnabled());
    for (const char* name : {"actNew", "actOpen", "actClose", "actFind", "actFindNext", "actRestore"})
        EXPECT_TRUE(Action(w, name)->isEnabled()) << name;
    for (const char* name : {"actSave", "actSaveAs", "actCompile", "actTest"})
        EXPECT_FALSE(Action(w, name)->isEnabled()) << name;
    // Panels 0 to 2 are all empty.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Panel(w, i), "") << i;
    EXPECT_EQ(w.CurrentLanguage(), -1);
    // The Basic highlighter is set even though no language is chosen (-1).
    EXPECT_NE(dynamic_cast<BasicHighlighter*>(w.EditArea()->lexer()), nullptr);

    // Captions, shortcuts and places of the commands.
    const std::tuple<const char*, const char*, QKeySequence> commands[] = {
        {"actNew", "New", QKeySequence("Ctrl+N")},       {"actOpen", "Open", QKeySequence("Ctrl+O")},
        {"actSave", "Save", QKeySequence("Ctrl+S")},     {"actSaveAs", "Save As", QKeySequence("Ctrl+G")},
        {"actClose", "Close", QKeySequence()},           {"actCompile", "Compile", QKeySequence("Ctrl+F9")},
        {"actFind", "Find", QKeySequence("Ctrl+F")},     {"actFindNext", "Find Next", QKeySequence("F3")},
        {"actRestore", "Restore", QKeySequence()},       {"actTest", "Test", QKeySequence("F9")},
    };
    // An empty QKeySequence means the command has no shortcut, as for Close and Restore.
    for (const auto& [name, caption, key] : commands) {
        EXPECT_EQ(Action(w, name)->text(), caption) << name;
        EXPECT_EQ(Action(w, name)->shortcut(), key) << name;
    }
    // Separators become "-" so that the toolbar's groups can be compared as a plain list.
    auto names = [](const QList<QAction*>& actions) {
        QStringList out;
        for (QAction* a : actions) out << (a->isSeparator() ? "-" : a->objectName());
        return out;
    };
    EXPECT_EQ(names(w.findChild<QMenu*>("mnuFile")->actions()),
              QStringList({"actNew", "actOpen", "actSave", "actSaveAs", "actClose"}));
    EXPECT_EQ(names(w.findChild<QMenu*>("mnuExecute")->actions()), QStringList({"actCompile", "actTest"}));
    EXPECT_EQ(names(w.findChild<QToolBar*>("tbIcons")->actions()),
              QStringList({"actNew", "actOpen", "actSave", "actSaveAs", "-", "actCompile", "actTest", "-", "actClose"}));
    // The restore band stays hidden until the window is maximised.
    EXPECT_FALSE(w.findChild<QToolBar*>("tbRestore")->isVisible());

    // The editing area's look.
    QsciScintilla* area = w.EditArea();
    EXPECT_EQ(area->font().family(), "Courier New");
    EXPECT_EQ(area->font().pointSize(), 10);
    EXPECT_TRUE(area->marginLineNumbers(0));
    // Scintilla returns colours as BGR; with all three parts at 238, 0xEEEEEE reads the same in
    // either order.
    EXPECT_EQ(area->SendScintilla(QsciScintillaBase::SCI_GETCARETLINEBACK), 0xEEEEEEL);  // RGB 238, 238, 238
    EXPECT_EQ(area->edgeMode(), QsciScintilla::EdgeLine);
    EXPECT_EQ(area->edgeColumn(), 120);
    // One extra pixel below each line.
    EXPECT_EQ(area->SendScintilla(QsciScintillaBase::SCI_GETEXTRADESCENT), 1);
    EXPECT_EQ(area->toolTip(), "Press Ctrl+Tab to indent");

    // The reference trees: the listed rule functions sorted under an open root, the
    // engine's functions by category and its variables, no types.
    auto* tree = w.findChild<QTreeWidget*>("TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Functions");
    EXPECT_TRUE(root->isExpanded());
    // A plain string sort puts every "function" entry before the "procedure" ones, because 'f'
    // sorts before 'p'.
    EXPECT_EQ(Children(root),
              QStringList({"function Log10(const X: extended): extended",
                           "function ParseToFloat(strInput: string): double",
                           "function Power(const base, exponent: extended): extended",
                           "function SaveResult(strTable: string; arResultNames: variant; arResultValues: variant): boolean",
                           "function Split(const str: string; const separator: string = ','): Variant",
                           "procedure LogEvent(const str: string)", "procedure Wait(miliseconds: integer)"}));
    auto* catalogue = w.findChild<QTreeWidget*>("fsTree1");
    ASSERT_EQ(catalogue->topLevelItemCount(), 2);
    EXPECT_EQ(catalogue->topLevelItem(0)->text(0), "Functions");
    EXPECT_EQ(catalogue->topLevelItem(1)->text(0), "Variables");
    const QStringList categories = Children(catalogue->topLevelItem(0));
    // Only these four categories must be present; their order and any further categories are not
    // checked.
    for (const char* c : {"Conversion", "Strings", "Math", "Arrays"}) EXPECT_TRUE(categories.contains(c)) << c;
    EXPECT_TRUE(catalogue->topLevelItem(0)->isExpanded());
    // The Functions root is open, but its first category is still closed.
    EXPECT_FALSE(catalogue->topLevelItem(0)->child(0)->isExpanded());
}

TEST(ScriptEditor, OpeningSelectsTheSyntaxByTheExactExtension) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    WriteFile(f.File("upper.ARP"), "begin end.");
    // ".ARP" differs in case from ".arp", so it is loaded with no language: -1, an empty panel and
    // the Basic highlighter.
    ASSERT_TRUE(w.LoadRule(f.File("upper.ARP")));
    EXPECT_EQ(w.CurrentLanguage(), -1);
    EXPECT_EQ(Panel(w, 1), "");
    EXPECT_NE(dynamic_cast<BasicHighlighter*>(w.EditArea()->lexer()), nullptr);
    EXPECT_EQ(Panel(w, 0), QString::fromStdString(f.File("upper.ARP")));
    EXPECT_TRUE(w.EditArea()->isEnabled());
    for (const char* name : {"actSave", "actSaveAs", "actCompile", "actTest"}) EXPECT_TRUE(Action(w, name)->isEnabled());
    // Loading a file does not count as a change.
    EXPECT_FALSE(w.IsModified());

    WriteFile(f.File("rule.arp"), "begin end.");
    ASSERT_TRUE(w.LoadRule(f.File("rule.arp")));
    // ".arp" selects language 2, Pascal, with the Pascal lexer.
    EXPECT_EQ(w.CurrentLanguage(), 2);
    EXPECT_EQ(Panel(w, 1), "Pascal");
    EXPECT_NE(dynamic_cast<QsciLexerPascal*>(w.EditArea()->lexer()), nullptr);
    // An unknown extension keeps the language the window has.
    ASSERT_TRUE(w.LoadRule(f.File("upper.ARP")));
    // Loading upper.ARP again leaves Pascal (2) in place.
    EXPECT_EQ(w.CurrentLanguage(), 2);
}

TEST(ScriptEditor, OpenOffersTheFourFiltersInTheRulesFolder) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    WriteFile(f.File("pick.arc"), "{ }");
    {
        EditorScript a;
        // The empty answer leaves the Open dialog cancelled, which the language check after this
        // block relies on.
        a.File("dlgOpen", "");
        w.actOpenExecute();
        ASSERT_TRUE(a.Done());
        ASSERT_EQ(a.seen.size(), 1u);
        // The combined filter comes first, then one filter per language in the order of the
        // language numbers: 0 Basic, 1 C++, 2 Pascal.
        EXPECT_EQ(a.seen[0].filters,
                  QStringList({"Tavmere Quillon Rule (*.arb *.arc *.arp)", "Tavmere Quillon Rule in Basic (*.arb)",
                               "Tavmere Quillon Rule in C++ (*.arc)", "Tavmere Quillon Rule in Pascal (*.arp)"}));
        // The dialog opens in the fixture's rules folder.
        EXPECT_EQ(a.seen[0].directory.toStdString(), f.dir.Path());
    }
    EXPECT_EQ(w.CurrentLanguage(), -1);  // cancelled: nothing changed
    EditorScript a;
    a.File("dlgOpen", QString::fromStdString(f.File("pick.arc")));
    w.actOpenExecute();
    // ".arc" selects language 1, C++, and the file's text replaces the empty area.
    EXPECT_EQ(w.CurrentLanguage(), 1);
    EXPECT_EQ(w.EditArea()->text(), "{ }");
}

TEST(ScriptEditor, NewCppRuleSavedOffersOnlyTheCppFilterAndGetsItsExtension) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    {
        EditorScript a;
        // Chooses rgpLanguage1, C++, and presses OK.
        a.NewScript(1);
        w.actNewExecute();
    }
    EXPECT_EQ(w.CurrentLanguage(), 1);
    EXPECT_EQ(Panel(w, 1), "C++");
    // A new rule has no file name, so panel 0 stays empty.
    EXPECT_EQ(Panel(w, 0), "");
    EXPECT_TRUE(w.EditArea()->isEnabled());
    QTest::keyClicks(w.EditArea(), "int x = 1;");
    QTest::keyClick(w.EditArea(), Qt::Key_Return);
    EXPECT_TRUE(w.IsModified());

    const std::string path = f.File("mine.arc");
    EditorScript a;
    // The answer "mine" has no extension; the default suffix "arc" turns it into mine.arc in the
    // rules folder, after which the saved notice is confirmed.
    a.File("dlgSave", "mine").Box("ShowMsg", "OK");
    EXPECT_TRUE(w.actSaveExecute());
    ASSERT_TRUE(a.Done());
    ASSERT_EQ(a.seen.size(), 2u);
    EXPECT_EQ(a.seen[0].filters, QStringList({"Tavmere Quillon Rule in C++ (*.arc)"}));
    // Only the current language's filter is offered, with its extension as the default suffix.
    EXPECT_EQ(a.seen[0].suffix, "arc");
    EXPECT_EQ(a.seen[0].directory.toStdString(), f.dir.Path());
    EXPECT_EQ(a.seen[1].text.toStdString(), "Rule '" + path + "' saved!");
    EXPECT_EQ(ReadFile(path), "int x = 1;\r\n");  // a new rule has CR LF line breaks
    EXPECT_FALSE(w.IsModified());
    EXPECT_EQ(w.FileName().toStdString(), path);
    EXPECT_EQ(Panel(w, 0).toStdString(), path);

    // Save again writes without asking, with the saved notice.
    QTest::keyClicks(w.EditArea(), "x++;");
    a.Stop();
    EditorScript again;
    again.Box("ShowMsg", "OK");
    // A named rule is written without a dialog; the only step is the saved notice.
    EXPECT_TRUE(w.actSaveExecute());
    // After the Return the caret is on the empty second line, so "x++;" goes there and no break is
    // added after it.
    EXPECT_EQ(ReadFile(path), "int x = 1;\r\nx++;");
}

TEST(ScriptEditor, NewCancelledChangesNothing) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    EditorScript a;
    // The steps answer the two New commands in turn: the first cancels with Pascal chosen, the
    // second cancels with no language.
    a.NewScript(2, false).NewScript(-1, false);
    w.actNewExecute();
    EXPECT_EQ(w.CurrentLanguage(), -1);
    EXPECT_FALSE(w.EditArea()->isEnabled());
    w.actNewExecute();
    EXPECT_FALSE(w.EditArea()->isEnabled());
}

TEST(ScriptEditor, SaveAsOntoAnExistingFileAnsweredCancelWritesNothing) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    WriteFile(f.File("a.arp"), "begin end.");
    WriteFile(f.File("b.arp"), "old");
    ASSERT_TRUE(w.LoadRule(f.File("a.arp")));
    QTest::keyClicks(w.EditArea(), "// changed");
    EditorScript a;
    a.File("dlgSave", QString::fromStdString(f.File("b.arp"))).Box("ShowMsg", "Cancel");
    EXPECT_FALSE(w.actSaveAsExecute());
    ASSERT_EQ(a.seen.size(), 2u);
    // Save As also offers only the current language's filter.
    EXPECT_EQ(a.seen[0].filters, QStringList({"Tavmere Quillon Rule in Pascal (*.arp)"}));
    EXPECT_EQ(a.seen[1].text.toStdString(), "Are you sure to replace the existing file '" + f.File("b.arp") + "'?");
    // Cancel in the replace question leaves b.arp as it was, the rule still modified and its name
    // unchanged.
    EXPECT_EQ(ReadFile(f.File("b.arp")), "old");
    EXPECT_TRUE(w.IsModified());
    EXPECT_EQ(w.FileName().toStdString(), f.File("a.arp"));

    // Yes replaces it; the window goes on under the new name, still in Pascal.
    a.Stop();
    EditorScript yes;
    yes.File("dlgSave", QString::fromStdString(f.File("b.arb"))).Box("ShowMsg", "OK");
    EXPECT_TRUE(w.actSaveAsExecute());
    // After loading, the caret sits at the start, so the typed text lands before "begin end.".
    EXPECT_EQ(ReadFile(f.File("b.arb")), "// changedbegin end.");
    // Saving under a ".arb" name does not switch the language away from Pascal (2).
    EXPECT_EQ(w.CurrentLanguage(), 2);
    EXPECT_EQ(w.FileName().toStdString(), f.File("b.arb"));
}

TEST(ScriptEditor, ClosingWithUnsavedChanges) {
    EditorFixture f;
    WriteFile(f.File("r.arp"), "begin end.");
    TfrmScriptEditor& w = *f.editor;
    ASSERT_TRUE(w.LoadRule(f.File("r.arp")));
    // Typed at the start of the text, which gives "xbegin end.".
    QTest::keyClicks(w.EditArea(), "x");
    const QString question = "Changes have been made to the existing rule. Do you want to save first?";
    {  // Cancel keeps the window open with the text.
        EditorScript a;
        a.Box("ShowMsg", "Cancel");
        w.actCloseExecute();
        ASSERT_EQ(a.seen.size(), 1u);
        EXPECT_EQ(a.seen[0].text, question);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.EditArea()->text(), "xbegin end.");
    }
    {  // No closes without writing.
        EditorScript a;
        a.Box("ShowMsg", "No");
        w.actCloseExecute();
        // No hides the window and leaves the file on disk unchanged.
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(ReadFile(f.File("r.arp")), "begin end.");
    }
    {  // Yes with an unnamed rule opens Save As; cancelling it still closes the window.
        // A separate fixture with language 0 (Basic) and no file name.
        EditorFixture g;
        EditorScript a;
        a.NewScript(0);
        g.editor->actNewExecute();
        QTest::keyClicks(g.editor->EditArea(), "Dim x");
        a.Stop();
        EditorScript b;
        // The question comes first, then the Save As dialog, which the empty answer cancels.
        b.Box("ShowMsg", "Yes").File("dlgSave", "");
        g.editor->actCloseExecute();
        EXPECT_TRUE(b.Done());
        EXPECT_FALSE(g.editor->isVisible());
    }
    {  // Yes with a named rule saves it, then closes.
        EditorFixture g;
        WriteFile(g.File("s.arb"), "Dim x\n");
        ASSERT_TRUE(g.editor->LoadRule(g.File("s.arb")));
        QTest::keyClicks(g.editor->EditArea(), "' note");
        EditorScript a;
        a.Box("ShowMsg", "Yes").Box("ShowMsg", "OK");
        // Closing the window itself asks the same question as the Close command.
        g.editor->close();
        EXPECT_FALSE(g.editor->isVisible());
        // Yes writes the rule under its own name, with the note in front, and then the window
        // closes.
        EXPECT_EQ(ReadFile(g.File("s.arb")), "' noteDim x\n");
    }
}

TEST(ScriptEditor, ACommandAfterYesStopsWhenTheFileCannotBeWritten) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    WriteFile(f.File("r.arp"), "begin end.");
    ASSERT_TRUE(w.LoadRule(f.File("r.arp")));
    QTest::keyClicks(w.EditArea(), "x");
    // A folder where the file was: nobody (root included) can write the rule there.
    std::filesystem::remove(f.File("r.arp"));
    // A folder now stands where the file was, so the file cannot be opened for writing.
    std::filesystem::create_directory(f.File("r.arp"));
    EditorScript a;
    // The error box follows the Yes answer to the save question.
    a.Box("ShowMsg", "Yes").Box("FileError", "OK");
    w.actCloseExecute();
    EXPECT_TRUE(a.Done());
    // The failed write stops the close: the window stays open and the rule stays modified.
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.IsModified());
    ASSERT_EQ(a.seen.size(), 2u);
    // Only the start of the message is checked, up to the quoted path.
    EXPECT_TRUE(a.seen[1].text.startsWith("Cannot create file \"" + QString::fromStdString(f.File("r.arp"))))
        << a.seen[1].text.toStdString();
}

TEST(ScriptEditor, AFileThatCannotBeReadKeepsTheOpenRule) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    WriteFile(f.File("r.arp"), "begin end.");
    ASSERT_TRUE(w.LoadRule(f.File("r.arp")));
    QTest::keyClicks(w.EditArea(), "x");
    EditorScript a;
    a.Box("FileError", "OK");
    // A failed read returns false after a FileError box.
    EXPECT_FALSE(w.LoadRule(f.File("missing.arb")));
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_TRUE(a.seen[0].text.startsWith("Cannot open file \"" + QString::fromStdString(f.File("missing.arb")) + "\"."))
        << a.seen[0].text.toStdString();
    // Text, name, path panel, language and modified state all stay as they were before the failed
    // open.
    EXPECT_EQ(w.EditArea()->text(), "xbegin end.");
    EXPECT_EQ(w.FileName().toStdString(), f.File("r.arp"));
    EXPECT_EQ(Panel(w, 0).toStdString(), f.File("r.arp"));
    EXPECT_EQ(w.CurrentLanguage(), 2);
    EXPECT_TRUE(w.IsModified());
}

TEST(ScriptEditor, CompileErrorPutsTheCaretAndTheMarkerAtItsPosition) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    WriteFile(f.File("bad.arp"), "begin\r\n  LogEvent('a');\r\n    foo(1);\r\nend.\r\n");
    ASSERT_TRUE(w.LoadRule(f.File("bad.arp")));
    EditorScript a;
    a.Box("PlainNotice", "OK");
    w.actCompileExecute();
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_TRUE(a.seen[0].text.endsWith(" at Line 3 Char 5")) << a.seen[0].text.toStdString();
    int line = -1, index = -1;
    w.EditArea()->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(index, 4);
    // markersAtLine returns a bit mask, so marker number 1 shows as 1 << 1 = 2.
    EXPECT_EQ(w.EditArea()->markersAtLine(2), 1 << 1);
    // Compiling does not mark the rule as modified.
    EXPECT_FALSE(w.IsModified());
    // The next edit takes the marker away.
    QTest::keyClicks(w.EditArea(), "//");
    // "//" is typed at (2, 4), which turns the faulty line into "    //foo(1);", so the rule now
    // compiles.
    EXPECT_EQ(w.EditArea()->markersAtLine(2), 0);

    // A rule that compiles: the executor says so.
    a.Stop();
    EditorScript ok;
    ok.Box("ShowMsg", "OK");
    w.actCompileExecute();
    ASSERT_EQ(ok.seen.size(), 1u);
    EXPECT_EQ(ok.seen[0].text, "Compile completed!");
}

// An initializer that never returns froze the window for good; Compile gives up after 10 s.
TEST(ScriptEditor, CompileGivesUpOnInitializersThatDoNotReturn) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    // The global n runs f() when the rule starts, and f never returns.
    WriteFile(f.File("loop.arc"), "int f() {\r\n  while (true) ;\r\n  return 1;\r\n}\r\nint n = f();\r\n");
    ASSERT_TRUE(w.LoadRule(f.File("loop.arc")));
    EditorScript a;
    a.Box("PlainNotice", "OK");
    QElapsedTimer clock;
    clock.start();
    w.actCompileExecute();
    const qint64 ms = clock.elapsed();
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_EQ(a.seen[0].text.toStdString(), "Rule \"" + f.File("loop.arc") + "\" did not finish compiling within 10 s.");
    // The lower bound allows for timer slack below 10 s; the upper bound catches a Compile that
    // does not give up.
    EXPECT_GE(ms, 9500);
    EXPECT_LT(ms, 20000);
    // The same executor compiles again afterwards.
    WriteFile(f.File("ok.arc"), "int n = 1;\r\nLogEvent(n);\r\n");
    // The same window compiles a good rule after the timeout.
    ASSERT_TRUE(w.LoadRule(f.File("ok.arc")));
    a.Stop();
    EditorScript ok;
    ok.Box("ShowMsg", "OK");
    w.actCompileExecute();
    ASSERT_EQ(ok.seen.size(), 1u);
    EXPECT_EQ(ok.seen[0].text, "Compile completed!");
}

// A NUL cut the rule where it stood and Compile said "Compile completed!".
TEST(ScriptEditor, CompileRefusesARuleHoldingANul) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    // The explicit length, 34, keeps the NUL and what follows it: 7 bytes of "begin\r\n", 16 of
    // the LogEvent line, then the NUL at byte 24.
    WriteFile(f.File("nul.arp"), std::string("begin\r\n  LogEvent('a');\0 x\r\nend.\r\n", 34));
    const std::string message = "Rule file \"" + f.File("nul.arp") + "\" holds a NUL byte at Line 2 Char 17.";
    EditorScript a;
    // Opening says so too: the area ends at the NUL, and a Save would write only that.
    a.Box("PlainNotice", "OK").Box("PlainNotice", "OK");
    ASSERT_TRUE(w.LoadRule(f.File("nul.arp")));
    w.actCompileExecute();
    ASSERT_EQ(a.seen.size(), 2u);
    EXPECT_EQ(a.seen[0].text.toStdString(), message + " What follows it is not shown, and saving writes the rule as shown.");
    EXPECT_EQ(a.seen[1].text.toStdString(), message);
    int line = -1, index = -1;
    w.EditArea()->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    // Char 17 becomes the 0-based caret position (1, 16).
    EXPECT_EQ(index, 16);
}

TEST(ScriptEditor, FindIgnoresLetterCaseAndDoesNotWrap) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    WriteFile(f.File("r.arb"), "Dim Alpha\r\nalphabet = 1\r\n");
    ASSERT_TRUE(w.LoadRule(f.File("r.arb")));
    QsciScintilla* area = w.EditArea();
    int l1, i1, l2, i2;
    {
        EditorScript a;
        a.Find("ALPHA");
        w.actFindExecute();
        area->getSelection(&l1, &i1, &l2, &i2);
        EXPECT_EQ(std::make_tuple(l1, i1, l2, i2), std::make_tuple(0, 4, 0, 9));
    }
    // The typed text is kept as it was typed, in capitals.
    EXPECT_EQ(w.LastSearchText(), "ALPHA");
    w.actFindNextExecute();  // inside a word
    area->getSelection(&l1, &i1, &l2, &i2);
    // The match at the start of "alphabet" counts, so whole words are not required.
    EXPECT_EQ(std::make_tuple(l1, i1, l2, i2), std::make_tuple(1, 0, 1, 5));
    {
        EditorScript a;
        a.Box("PlainNotice", "OK");
        w.actFindNextExecute();
        ASSERT_EQ(a.seen.size(), 1u);
        EXPECT_EQ(a.seen[0].text, "String not found!");
    }
    {  // The dialog opens with the last text selected; Enter searches for it again.
        area->setCursorPosition(0, 0);
        EditorScript a;
        // Keeps the offered text and presses Enter; from (0, 0) the search finds "Alpha" at (0,
        // 4).
        a.Find(nullptr);
        w.actFindExecute();
        ASSERT_EQ(a.seen.size(), 1u);
        EXPECT_EQ(a.seen[0].text, "ALPHA");
        area->getSelection(&l1, &i1, &l2, &i2);
        EXPECT_EQ(std::make_tuple(l1, i1), std::make_tuple(0, 4));
    }
    {  // Confirmed empty: no search, the search text stays.
        area->setCursorPosition(1, 3);
        EditorScript a;
        a.Find("");
        w.actFindExecute();
        EXPECT_EQ(w.LastSearchText(), "ALPHA");
        EXPECT_FALSE(area->hasSelectedText());
        area->getCursorPosition(&l1, &i1);
        // The caret stays where it was put, and nothing is selected.
        EXPECT_EQ(std::make_tuple(l1, i1), std::make_tuple(1, 3));
    }
}

TEST(ScriptEditor, TabStaysInTheAreaAndCtrlTabIndents) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    WriteFile(f.File("r.arb"), "Dim x\r\n");
    ASSERT_TRUE(w.LoadRule(f.File("r.arb")));
    w.activateWindow();
    w.EditArea()->setFocus();
    // A plain Tab neither inserts anything nor moves the focus out of the area.
    QTest::keyClick(w.EditArea(), Qt::Key_Tab);
    EXPECT_EQ(w.EditArea()->text(), "Dim x\r\n");
    EXPECT_EQ(w.focusWidget(), w.EditArea());
    QTest::keyClick(w.EditArea(), Qt::Key_Tab, Qt::ControlModifier);
    // Ctrl+Tab indents the line by two spaces.
    EXPECT_EQ(w.EditArea()->text(), "  Dim x\r\n");
}

}  // namespace

namespace {

TEST(ScriptEditor, TheRestoreBandShowsOnlyWhileMaximised) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    auto* band = w.findChild<QToolBar*>("tbRestore");
    w.showMaximized();
    // The maximised state comes in from the window system after a delay, so the test polls for it.
    ASSERT_TRUE(testsupport::WaitFor([&] { return w.isMaximized(); }));
    EXPECT_TRUE(band->isVisible());
    // The band holds only the Restore action.
    EXPECT_EQ(band->actions(), QList<QAction*>({Action(w, "actRestore")}));
    // Triggering Restore brings the window back from maximised, and the band hides again.
    Action(w, "actRestore")->trigger();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !w.isMaximized(); }));
    EXPECT_FALSE(band->isVisible());
}

}  // namespace
