// TfrmScriptEditor, "Rule Editor": the window in which the operator writes rule files in
// the three syntaxes, opens and saves them, compiles them and tests them on a sample file.
// Made for one use by ShowRuleEditor (RuleEditor.h), which shows it modally; everything
// runs on the window thread except a Test, which runs on a worker of its own
// (RuleTestRun.h). The window owns its executor (compile only, no repository, no channel),
// its dialogs while they are open (RuleFileDialogs.h, FindDialog.h, NewScriptDialog.h) and,
// as Qt children, the editing area (set up by RuleTextArea.h) with its three lexers, the
// reference trees (RuleReferencePanel.h) and the Test panel, which owns the Test run
// (RuleTestPanel.h). The window keeps the rule: its file, form, language and state.
#pragma once

#include <cstdint>
#include <QMainWindow>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "RuleFileText.h"
#include "TextFileLines.h"

class QAction;
class QLabel;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QsciLexer;
class QsciScintilla;

namespace quillon {

class BasicHighlighter;
class RuleReferencePanel;
class RuleTestPanel;
class RuleTestRun;
class TdmScriptExecutor;

class TfrmScriptEditor : public QMainWindow {
    Q_OBJECT
public:
    // How long Compile lets the rule's initializers run before it gives up.
    static constexpr uint32_t kCompileTimeLimitMs = 10000;

    // `rulesFolder`: where Open and Save As start (the program folder's "rules").
    explicit TfrmScriptEditor(std::string rulesFolder, QWidget* parent = nullptr);
    ~TfrmScriptEditor() override;

    // Opens a rule file. False (after showing the file error) when it cannot be read; the
    // window then keeps the rule, name, language and state it had.
    bool LoadRule(const std::string& fileName);
    // 0 Basic, 1 C++, 2 Pascal: highlighting, the language panel and the executor's syntax.
    void ChangeType(int language);

    bool IsModified() const { return Modified; }
    int CurrentLanguage() const { return Language; }
    const QString& FileName() const { return RuleFileName; }
    const QString& LastSearchText() const { return SearchText; }
    const RuleFileForm& FileForm() const { return form_; }
    QsciScintilla* EditArea() const { return smoMain; }
    RuleTestRun* TestRun() const;

    // Command handlers (also reached through the actions).
    void actNewExecute();
    void actOpenExecute();
    // True when the rule was written.
    bool actSaveExecute();
    bool actSaveAsExecute();
    void actCloseExecute();
    void actCompileExecute();
    void actFindExecute();
    void actFindNextExecute();
    void actRestoreExecute();
    void actTestExecute();
    void actStopExecute();

signals:
    // The window has closed (after the unsaved-changes question let it).
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void BuildActions();
    void BuildToolArea();
    void BuildEditArea();
    void smoMainChange();
    void LayoutBands();  // the "Restore" band and the icon band's width while maximised

    // The unsaved-changes question: true when the command may go on.
    bool AskToSave();
    void EnableRule();  // a rule is open: the area and Save, Save As, Compile, Test usable
    void SetPanel(int panel, const QString& text);
    // The caption from the rule's file name and Modified.
    void UpdateTitle();
    bool WriteRule(const QString& path);
    void Search();
    // The text as the channels read it (8-bit).
    std::string RuleBytes() const;
    void MarkError(int line, int character);
    void ClearErrorMark();
    void ResetResults();

    std::string rulesFolder_;

    // Editor state.
    bool Modified = false;
    int Language = -1;
    QString RuleFileName;
    QString SearchText;
    RuleFileForm form_;
    // Where the file last read holds a NUL byte, until a save writes the text as shown (the
    // editing area ends at the NUL, so the text after it is neither shown nor compiled).
    std::optional<TextPosition> nulInFile_;
    bool loading_ = false;
    bool errorMarked_ = false;
    bool lastWriteFailed_ = false;  // the last write reached the disk and failed
    QString lastSampleFile_;

    std::unique_ptr<TdmScriptExecutor> Executor;

    // Controls (parent-owned).
    QsciScintilla* smoMain = nullptr;
    BasicHighlighter* basicLexer_ = nullptr;
    QsciLexer* cppLexer_ = nullptr;
    QsciLexer* pascalLexer_ = nullptr;
    QStatusBar* sbrStatus = nullptr;
    QLabel* panels_[3] = {};
    RuleReferencePanel* reference_ = nullptr;
    QToolBar* tbMenu = nullptr;
    QMenuBar* mnuMain = nullptr;
    QToolBar* tbIcons = nullptr;
    QToolBar* tbRestore = nullptr;
    RuleTestPanel* testPanel_ = nullptr;

    QAction* actNew = nullptr;
    QAction* actOpen = nullptr;
    QAction* actSave = nullptr;
    QAction* actSaveAs = nullptr;
    QAction* actClose = nullptr;
    QAction* actCompile = nullptr;
    QAction* actTest = nullptr;
    QAction* actFind = nullptr;
    QAction* actFindNext = nullptr;
    QAction* actRestore = nullptr;
};

}  // namespace quillon
