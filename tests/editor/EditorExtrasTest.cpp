// Beyond the window's commands: highlighting, completion and call tips, the Test on a
// sample file through the dry run, and the entry the main window calls.
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <sstream>

#include "BasicHighlighter.h"
#include "EditorKit.h"
#include "KeywordHighlighters.h"
#include "Keywords.h"
#include "RuleApis.h"
#include "RuleEditor.h"
#include "RuleTestRun.h"
#include "RuleTools.h"

using testsupport::EditorScript;
using testsupport::EditorFixture;
using testsupport::WaitFor;
using testsupport::WriteFile;
using namespace quillon;

namespace {

// The highlighters show the words of the engine's keyword tables, in any letter case.
TEST(Highlighters, ShowTheEnginesKeywords) {
    using namespace quillon::script;
    // Each Basic keyword, both as stored and in capitals, must be styled Keyword over its whole
    // length; Rem is skipped because it would be styled as a comment instead.
    for (const Keyword& k : basicKeywords()) {
        if (k.kind == Kw::Rem) continue;  // starts a comment
        for (QByteArray word : {QByteArray(k.word.data(), qsizetype(k.word.size())),
                                QByteArray(k.word.data(), qsizetype(k.word.size())).toUpper()}) {
            EXPECT_EQ(BasicHighlighter::StyleLines(word), QByteArray(word.size(), char(BasicHighlighter::Keyword)))
                << word.constData();
        }
    }
    // keywords(1) is a space-separated list, so splitting it must give the engine's C++ and Pascal
    // tables word for word, in table order.
    auto words = [](const char* list) { return QByteArray(list).split(' '); };
    auto tableWords = [](std::span<const Keyword> table) {
        QList<QByteArray> out;
        for (const Keyword& k : table) out.append(QByteArray(k.word.data(), qsizetype(k.word.size())));
        return out;
    };
    EXPECT_EQ(words(CppHighlighter().keywords(1)), tableWords(cppKeywords()));
    EXPECT_EQ(words(PascalHighlighter().keywords(1)), tableWords(pascalKeywords()));

    // Written in capitals, as the engine takes them.
    struct Case {
        QsciLexer* lexer;
        const char* text;
        int keywordStyle;
    };
    CppHighlighter cpp;
    PascalHighlighter pascal;
    // A capitalised keyword, colourised over the whole text, must get the lexer's keyword style at
    // position 0.
    for (const Case& c : {Case{&cpp, "WHILE", QsciLexerCPP::Keyword}, Case{&pascal, "BEGIN", QsciLexerPascal::Keyword}}) {
        QsciScintilla area;
        area.setLexer(c.lexer);
        area.setText(c.text);
        area.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
        EXPECT_EQ(area.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 0), c.keywordStyle) << c.text;
        area.setLexer(nullptr);
    }
}

TEST(BasicHighlighter, StylesKeywordsCommentsStringsAndNumbers) {
    // The sample mixes CRLF and LF endings, a doubled quote inside a string, a decimal, a &H hex
    // number and rem2, a name that starts like REM.
    const QByteArray sample = "Dim x As Integer ' note\r\nREM all of it\nIf s = \"a\"\"b\" Then x = 12.5 + &HFF\nrem2 = 3";
    const QByteArray styles = BasicHighlighter::StyleLines(sample);
    // styleOf finds the requested occurrence by restarting indexOf one past the previous hit,
    // checks that every byte of the part shares one style, and returns it; for example, "x" is
    // first found at index 4, in "Dim x".
    auto styleOf = [&](const char* part, int occurrence = 0) {
        qsizetype at = -1;
        for (int i = 0; i <= occurrence; ++i) at = sample.indexOf(part, at + 1);
        const QByteArray expected(qstrlen(part), styles[at]);
        EXPECT_EQ(styles.mid(at, qstrlen(part)), expected) << part << ": mixed styles";
        return int(styles[at]);
    };
    EXPECT_EQ(styleOf("Dim"), BasicHighlighter::Keyword);
    EXPECT_EQ(styleOf("x"), BasicHighlighter::Default);
    EXPECT_EQ(styleOf("As"), BasicHighlighter::Keyword);
    EXPECT_EQ(styleOf("Integer"), BasicHighlighter::Keyword);
    EXPECT_EQ(styleOf("' note"), BasicHighlighter::Comment);
    // The line break is part of no token, so both CR and LF keep Default.
    EXPECT_EQ(styleOf("\r\n"), BasicHighlighter::Default);
    EXPECT_EQ(styleOf("REM all of it"), BasicHighlighter::Comment);
    EXPECT_EQ(styleOf("If"), BasicHighlighter::Keyword);
    EXPECT_EQ(styleOf("\"a\"\"b\""), BasicHighlighter::String);
    EXPECT_EQ(styleOf("Then"), BasicHighlighter::Keyword);
    EXPECT_EQ(styleOf("12.5"), BasicHighlighter::Number);
    EXPECT_EQ(styleOf("&HFF"), BasicHighlighter::Number);
    EXPECT_EQ(styleOf("rem2"), BasicHighlighter::Default);  // a name, not a comment
    EXPECT_EQ(styleOf("3"), BasicHighlighter::Number);

    // The same through the editing area of a window without a language.
    EditorFixture f;
    // Once the file is loaded, every byte's style in the area must equal the StyleLines result at
    // the same index, and a failure reports its offset.
    WriteFile(f.File("r.txt"), sample.toStdString());
    ASSERT_TRUE(f.editor->LoadRule(f.File("r.txt")));
    QsciScintilla* area = f.editor->EditArea();
    area->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
    for (qsizetype i = 0; i < sample.size(); ++i)
        ASSERT_EQ(area->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(i)), styles[i])
            << "at " << i;
}

TEST(Completion, OffersRuleAndStandardFunctionsAndTheirDeclarations) {
    EditorFixture f;
    EditorScript a;
    // Choice 2 is Pascal in the new-script dialog, so the new rule's completion uses the Pascal
    // source.
    a.NewScript(2);
    f.editor->actNewExecute();
    QsciScintilla* area = f.editor->EditArea();
    QTest::keyClicks(area, "Save");
    // The list must open within 2000 ms of typing "Save"; the current entry is read into a zeroed
    // 64-byte buffer so that it ends in a null for EXPECT_STREQ.
    ASSERT_TRUE(WaitFor([&] { return area->isListActive(); }, 2000));
    char current[64] = {};
    area->SendScintilla(QsciScintillaBase::SCI_AUTOCGETCURRENTTEXT, 0UL, static_cast<char*>(current));
    EXPECT_STREQ(current, "SaveResult");
    // Return takes the highlighted entry, which replaces the typed prefix, and the opening
    // parenthesis must then raise a call tip.
    QTest::keyClick(area, Qt::Key_Return);
    EXPECT_EQ(area->text(), "SaveResult");
    QTest::keyClicks(area, "(");
    EXPECT_TRUE(area->SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE));

    // The source behind it: names by their start, letter case ignored, standard functions too.
    auto* apis = qobject_cast<RuleApis*>(area->lexer()->apis());
    ASSERT_NE(apis, nullptr);
    QStringList list;
    // Lower-case prefixes match mixed-case names, and each prefix here yields exactly one name.
    apis->updateAutoCompletionList({"inttos"}, list);
    EXPECT_EQ(list, QStringList({"IntToStr"}));
    list.clear();
    apis->updateAutoCompletionList({"pars"}, list);
    EXPECT_EQ(list, QStringList({"ParseToFloat"}));
    // The rule's ShowMessage hides the engine's own.
    EXPECT_EQ(apis->Declarations("showmessage"), QStringList({"procedure ShowMessage(const str: string)"}));
}

// Runs Test on `sample` and waits for it to end.
void RunTest(TfrmScriptEditor& w, const std::string& sample) {
    // The sample dialog is answered with the given path, and the helper waits until the run is
    // over and Test is enabled again, so callers can read the results at once.
    EditorScript a;
    a.File("dlgSample", QString::fromStdString(sample));
    w.actTestExecute();
    ASSERT_TRUE(a.Done());
    ASSERT_TRUE(WaitFor([&] { return !w.TestRun()->Running() && w.findChild<QAction*>("actTest")->isEnabled(); }));
}

TEST(TestRun, ShowsTheRowsOfTheDemoRuleAsTheDryRunPrintsThem) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    const std::string rule = testsupport::SourceDir() + "/rules/demo.arb";
    const std::string sample = testsupport::SourceDir() + "/demo/in/sample2.txt";
    ASSERT_TRUE(w.LoadRule(rule));
    RunTest(w, sample);
    auto* rows = w.findChild<QTableWidget*>("grdRows");
    ASSERT_TRUE(rows->isVisible());

    // The same rows as `quillon --dry-run` prints for the rule and the file.
    std::ostringstream out, err;
    // DryRun writes one JSON object per row; each table row is rebuilt in that form from its three
    // columns, with names and values split on ", ", and compared line by line, so a row t with
    // names a, b becomes {"table":"t","names":["a","b"],...}.
    ASSERT_EQ(DryRun(rule, {sample}, out, err), 0) << err.str();
    std::istringstream lines(out.str());
    std::string line;
    int row = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(row, rows->rowCount());
        const QString table = rows->item(row, 0)->text();
        const QStringList names = rows->item(row, 1)->text().split(", ");
        const QStringList values = rows->item(row, 2)->text().split(", ");
        std::string json = "{\"table\":\"" + table.toStdString() + "\",\"names\":[";
        for (qsizetype i = 0; i < names.size(); ++i) json += (i ? ",\"" : "\"") + names[i].toStdString() + "\"";
        json += "],\"values\":[";
        for (qsizetype i = 0; i < values.size(); ++i) json += (i ? ",\"" : "\"") + values[i].toStdString() + "\"";
        json += "]}";
        EXPECT_EQ(json, line);
        ++row;
    }
    // The demo sample yields exactly five rows, matching both the dry run's line count and the
    // status text.
    EXPECT_EQ(row, 5);
    EXPECT_EQ(rows->rowCount(), 5);
    EXPECT_TRUE(w.findChild<QLabel*>("lblTestStatus")->text().startsWith("Completed: 5 rows"));

    // The last file is offered again.
    EditorScript again;
    again.File("dlgSample", "");
    w.actTestExecute();
    ASSERT_EQ(again.seen.size(), 1u);
    // The directory is compared with the canonical path, so different spellings of the same folder
    // still match.
    EXPECT_EQ(std::filesystem::path(again.seen[0].directory.toStdString()),
              std::filesystem::canonical(testsupport::SourceDir() + "/demo/in"));

    // Another rule opened: the results of this one go.
    ASSERT_TRUE(w.LoadRule(testsupport::SourceDir() + "/rules/demo.arp"));
    // Loading another rule must empty and hide the rows table.
    EXPECT_EQ(rows->rowCount(), 0);
    EXPECT_FALSE(rows->isVisible());
}

TEST(TestRun, ARunTimeErrorPutsTheCaretOnItsLineAndEventsAreListed) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    // The rule logs each line and raises on 'b'; with input a, blank, b, c, only three events
    // appear, so the blank line adds none and c is never reached.
    WriteFile(f.File("fail.arp"), "begin\n  LogEvent('got ' + line_content);\n  if line_content = 'b' then\n"
                                  "    RaiseException('bad line');\nend.\n");
    WriteFile(f.File("in.txt"), "a\n\nb\nc\n");
    ASSERT_TRUE(w.LoadRule(f.File("fail.arp")));
    RunTest(w, f.File("in.txt"));
    auto* events = w.findChild<QListWidget*>("lstEvents");
    ASSERT_EQ(events->count(), 3);
    EXPECT_EQ(events->item(0)->text(), "got a");
    EXPECT_EQ(events->item(1)->text(), "got b");
    EXPECT_TRUE(events->item(2)->text().startsWith("bad line at Line 4")) << events->item(2)->text().toStdString();
    int line = -1, index = -1;
    w.EditArea()->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(w.EditArea()->markersAtLine(3), 1 << 1);
    EXPECT_FALSE(w.IsModified());
}

TEST(TestRun, ACompileErrorClearsThePreviousResults) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    WriteFile(f.File("r.arp"), "begin\n  LogEvent(line_content);\nend.\n");
    WriteFile(f.File("in.txt"), "a\nb\n");
    ASSERT_TRUE(w.LoadRule(f.File("r.arp")));
    RunTest(w, f.File("in.txt"));
    auto* events = w.findChild<QListWidget*>("lstEvents");
    ASSERT_EQ(events->count(), 2);

    // The broken call fails to compile; the scripted PlainNotice box takes the error, and the
    // earlier run's events, rows and status must all be cleared.
    w.EditArea()->setText("begin\n  LogEvent(;\nend.\n");
    EditorScript a;
    a.Box("PlainNotice", "OK");
    w.actCompileExecute();
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_EQ(events->count(), 0);
    EXPECT_EQ(w.findChild<QTableWidget*>("grdRows")->rowCount(), 0);
    EXPECT_TRUE(w.findChild<QLabel*>("lblTestStatus")->text().isEmpty());
}

TEST(EditorWindow, TitleShowsTheFileNameAndItsModifiedMark) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    EXPECT_EQ(w.windowTitle(), "Rule Editor");
    WriteFile(f.File("demo.arp"), "begin\nend.\n");
    ASSERT_TRUE(w.LoadRule(f.File("demo.arp")));
    // The title is the file name, an em dash and "Rule Editor"; any edit adds "*" after the name,
    // and saving removes it.
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("demo.arp \u2014 Rule Editor"));
    QTest::keyClicks(w.EditArea(), "//");
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("demo.arp* \u2014 Rule Editor"));
    EditorScript saved;
    saved.Box("ShowMsg", "OK");
    // Saving shows a ShowMsg box, which the script answers with OK.
    w.actSaveExecute();
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("demo.arp \u2014 Rule Editor"));

    saved.Stop();
    EditorScript fresh;
    fresh.NewScript(1);
    w.actNewExecute();
    ASSERT_TRUE(fresh.Done());
    // A new rule has no file, so its title uses Untitled.
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Untitled \u2014 Rule Editor"));
    QTest::keyClicks(w.EditArea(), "x");
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Untitled* \u2014 Rule Editor"));
}

TEST(EditorWindow, SaveAsTakesCtrlShiftSAndFindIsInTheEditMenu) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    const QList<QKeySequence> keys = w.findChild<QAction*>("actSaveAs")->shortcuts();
    // Save As keeps Ctrl+G and also takes Ctrl+Shift+S, and the Edit menu holds only the two find
    // actions, in this order.
    EXPECT_TRUE(keys.contains(QKeySequence("Ctrl+G")));
    EXPECT_TRUE(keys.contains(QKeySequence("Ctrl+Shift+S")));
    QStringList edit;
    for (QAction* a : w.findChild<QMenu*>("mnuEdit")->actions()) edit << a->objectName();
    EXPECT_EQ(edit, QStringList({"actFind", "actFindNext"}));

    // Ctrl+Shift+S really opens Save As.
    WriteFile(f.File("a.arp"), "begin\nend.\n");
    ASSERT_TRUE(w.LoadRule(f.File("a.arp")));
    // A window shortcut fires only in the active window, so the test waits for activation before
    // sending the keys.
    w.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return w.isActiveWindow(); }));
    EditorScript a;
    a.File("dlgSave", "");
    QTest::keySequence(w.EditArea(), QKeySequence("Ctrl+Shift+S"));
    EXPECT_TRUE(WaitFor([&] { return a.Done(); }));
}

TEST(EditorWindow, StatusPanelsHaveDistinctNamesAndTheirTextAsValue) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    WriteFile(f.File("a.arb"), "\n");
    ASSERT_TRUE(w.LoadRule(f.File("a.arb")));
    // Each status label sbrStatusPanel0 to 2 must expose a fixed accessible name and its shown
    // text as value; the third panel is empty right after loading.
    const QString expected[3][2] = {{"Rule file", QString::fromStdString(f.File("a.arb"))},
                                    {"Language", "Basic"},
                                    {"Editor status", ""}};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* panel =
            QAccessible::queryAccessibleInterface(w.findChild<QLabel*>(QString("sbrStatusPanel%1").arg(i)));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->text(QAccessible::Name), expected[i][0]) << i;
        EXPECT_EQ(panel->text(QAccessible::Value), expected[i][1]) << i;
    }
}

TEST(TestRun, StopEndsARuleThatNeverReturns) {
    EditorFixture f;
    TfrmScriptEditor& w = *f.editor;
    // while true never ends, so only Stop can end this run; the Stop button is awaited until it is
    // both running and enabled before the click.
    WriteFile(f.File("loop.arp"), "var n: integer;\nbegin\n  while true do\n    n := n + 1;\nend.\n");
    WriteFile(f.File("in.txt"), "x\n");
    ASSERT_TRUE(w.LoadRule(f.File("loop.arp")));
    EditorScript a;
    a.File("dlgSample", QString::fromStdString(f.File("in.txt")));
    w.actTestExecute();
    ASSERT_TRUE(WaitFor([&] { return a.Done(); }));
    auto* stop = w.findChild<QPushButton*>("btnStop");
    ASSERT_TRUE(WaitFor([&] { return w.TestRun()->Running() && stop->isEnabled(); }));
    stop->click();
    // After Stop, the run must end, the button must be disabled, and the status must begin with
    // Stopped.
    ASSERT_TRUE(WaitFor([&] { return !w.TestRun()->Running() && !stop->isEnabled(); }));
    EXPECT_TRUE(w.findChild<QLabel*>("lblTestStatus")->text().startsWith("Stopped")) <<
        w.findChild<QLabel*>("lblTestStatus")->text().toStdString();

    // Closing the window during a run stops it too.
    a.Stop();
    EditorScript b;
    b.File("dlgSample", QString::fromStdString(f.File("in.txt")));
    w.actTestExecute();
    ASSERT_TRUE(WaitFor([&] { return w.TestRun()->Running(); }));
    // The window is destroyed while Running() is still true; the test passes if that returns
    // without hanging.
    f.editor.reset();
}

// ShowRuleEditor blocks until the window closes, so a 20 ms timer polls the top-level widgets from
// inside that wait, checks the visible editor and closes it through actClose.
TEST(ShowRuleEditor, RunsTheWindowModallyUntilItCloses) {
    testsupport::TempDir dir;
    WriteFile(dir.File("r.arb"), "Dim x\r\n");
    bool seen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* editor = qobject_cast<TfrmScriptEditor*>(w);
            if (editor == nullptr || !editor->isVisible()) continue;
            seen = true;
            EXPECT_EQ(editor->windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(editor->FileName().toStdString(), dir.File("r.arb"));
            // Language 0 is Basic, which an .arb file gets, as the status panel also shows.
            EXPECT_EQ(editor->CurrentLanguage(), 0);
            editor->findChild<QAction*>("actClose")->trigger();
        }
    });
    timer.start(20);
    ShowRuleEditor(dir.File("r.arb"));
    EXPECT_TRUE(seen);

    // A file that cannot be read: the error, and no window.
    seen = false;
    EditorScript a;
    a.Box("FileError", "OK");
    // A missing file brings a FileError box and no window, so the timer never sets seen.
    ShowRuleEditor(dir.File("missing.arp"));
    EXPECT_FALSE(seen);
    EXPECT_TRUE(a.Done());
}

}  // namespace
