/*
 * The rule editor window. It builds its actions, menu and tool bands, the text area with the Test
 * panel under it and the reference panel beside it, and runs New, Open, Save, Save As, Close,
 * Compile, Test and Find on one open rule. These commands share the open rule's state: its
 * absolute path (empty while unsaved), Language, Modified, the file form that was read, the
 * position of a NUL found in the file, and whether an error is marked. Text the window sets itself
 * is wrapped in loading_, so smoMainChange does not count it as an edit. Save, Save As and
 * AskToSave return whether anything could be lost, and New, Open and closing rely on that.
 */
#include "ScriptEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QSaveFile>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <algorithm>

#include "AccessibleValue.h"
#include "BasicHighlighter.h"
#include "FindDialog.h"
#include "KeywordHighlighters.h"
#include "NewScriptDialog.h"
#include "PlainNotice.h"
#include "RuleApis.h"
#include "RuleFileDialogs.h"
#include "RuleLanguages.h"
#include "RuleReferencePanel.h"
#include "RuleTestPanel.h"
#include "RuleTestRun.h"
#include "RuleTextArea.h"
#include "ScriptExecutor.h"
#include "TextFileLines.h"
#include "TextLineReader.h"
#include "tvGnHeader.h"

namespace quillon {

// FormCreate does all the building; rulesFolder_ is set first because the open and save dialogs
// start in it.
TfrmScriptEditor::TfrmScriptEditor(std::string rulesFolder, QWidget* parent)
    : QMainWindow(parent, Qt::Window), rulesFolder_(std::move(rulesFolder)) {
    FormCreate();
}

TfrmScriptEditor::~TfrmScriptEditor() {
    // The Test run must end before the window's controls it reports to go.
    if (testPanel_ != nullptr) testPanel_->Run()->StopAndWait();
}

void TfrmScriptEditor::FormCreate() {
    setObjectName("TfrmScriptEditor");
    setWindowTitle("Rule Editor");
    resize(1000, 680);

    // No rule is open yet: Language -1, no name, nothing to save.
    Modified = false;
    Language = -1;
    RuleFileName.clear();
    SearchText.clear();
    Executor = std::make_unique<TdmScriptExecutor>();
    Executor->Init(-1, nullptr);
    // Compiling runs the rule's initializers: the window keeps painting while they run, and
    // gives up on them after 10 s.
    Executor->CompileTimeLimitMs = kCompileTimeLimitMs;
    Executor->CompileAwayFromCaller = true;

    // Actions come first because the menus and tool bars built next add these same action objects.
    BuildActions();
    BuildToolArea();

    auto* outer = new QSplitter(Qt::Horizontal, this);
    outer->setObjectName("splReference");
    auto* left = new QSplitter(Qt::Vertical, outer);
    left->setObjectName("splResults");
    // The area must exist before it is added first to the left splitter, above the Test panel.
    BuildEditArea();
    left->addWidget(smoMain);
    testPanel_ = new RuleTestPanel(left);
    reference_ = new RuleReferencePanel(outer);
    // A double click on a function puts its name at the caret.
    connect(reference_, &RuleReferencePanel::NameChosen, this, [this](const QString& name) {
        // A disabled area means no rule is open, so nothing is inserted.
        if (!smoMain->isEnabled()) return;
        // insert leaves the caret before the inserted text, so the caret is then moved past it: a
        // caret at (4, 2) with "Foo" ends at (4, 5).
        smoMain->insert(name);
        int line = 0, index = 0;
        smoMain->getCursorPosition(&line, &index);
        smoMain->setCursorPosition(line, index + static_cast<int>(name.size()));
        smoMain->setFocus();
    });
    outer->addWidget(left);
    // insertWidget moves left back to the first place, before the reference panel, so stretch
    // factor 0 and the first size, 720, apply to it.
    outer->insertWidget(0, left);
    outer->setStretchFactor(0, 1);
    outer->setSizes({720, 280});
    left->setStretchFactor(0, 1);
    setCentralWidget(outer);

    sbrStatus = new QStatusBar(this);
    sbrStatus->setObjectName("sbrStatus");
    sbrStatus->setSizeGripEnabled(true);
    // Pixel widths for the file path, the language and the editor status.
    const int widths[] = {400, 50, 50};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(sbrStatus);
        panels_[i]->setObjectName(QString("sbrStatusPanel%1").arg(i));
        panels_[i]->setFixedWidth(widths[i]);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        sbrStatus->addWidget(panels_[i]);
    }
    // Named for screen readers, each with its text as its value.
    panels_[0]->setAccessibleName("Rule file");
    panels_[1]->setAccessibleName("Language");
    panels_[2]->setAccessibleName("Editor status");
    // Empty values are set from the start, so screen readers find each panel before SetPanel fills
    // it.
    for (QLabel* panel : panels_) SetAccessibleValue(panel, QString());
    setStatusBar(sbrStatus);

    // What a Test run tells of the rule text and of the window's commands; the panel shows
    // the rest.
    RuleTestRun* run = testPanel_->Run();
    connect(run, &RuleTestRun::InputError, this, [this](const QString& path, const QString& reason) {
        // A sample file that could not be read gets the same "Cannot open file" box as a rule
        // file.
        ShowRuleFileError(this, "open", path, reason);
    });
    connect(run, &RuleTestRun::Error, this, [this](const QString&, int line, int character, bool stopped) {
        if (line > 0) {
            smoMain->setCursorPosition(line - 1, character > 0 ? character - 1 : 0);
            if (!stopped) MarkError(line, character);
        }
    });
    // Test stays disabled from its start until the panel has shown how the run ended.
    connect(testPanel_, &RuleTestPanel::Finished, this, [this] { actTest->setEnabled(true); });
}

void TfrmScriptEditor::BuildActions() {
    // Binds handlers that return void; Save and Save As are made by hand below because their
    // handlers return bool.
    auto make = [this](QAction*& action, const char* name, const char* caption, QKeySequence key,
                       QStyle::StandardPixmap icon, void (TfrmScriptEditor::*handler)()) {
        action = new QAction(style()->standardIcon(icon), caption, this);
        action->setObjectName(name);
        action->setToolTip(caption);
        action->setStatusTip(caption);
        if (!key.isEmpty()) action->setShortcut(key);
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        addAction(action);  // shortcuts act in the whole window
    };
    make(actNew, "actNew", "New", QKeySequence(Qt::CTRL | Qt::Key_N), QStyle::SP_FileIcon,
         &TfrmScriptEditor::actNewExecute);
    make(actOpen, "actOpen", "Open", QKeySequence(Qt::CTRL | Qt::Key_O), QStyle::SP_DialogOpenButton,
         &TfrmScriptEditor::actOpenExecute);
    actSave = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), "Save", this);
    actSave->setObjectName("actSave");
    actSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(actSave, &QAction::triggered, this, [this] { actSaveExecute(); });
    addAction(actSave);
    actSaveAs = new QAction(style()->standardIcon(QStyle::SP_DriveFDIcon), "Save As", this);
    actSaveAs->setObjectName("actSaveAs");
    // Ctrl+G as it always was, and Ctrl+Shift+S as in most editors.
    actSaveAs->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_G), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
    connect(actSaveAs, &QAction::triggered, this, [this] { actSaveAsExecute(); });
    addAction(actSaveAs);
    make(actClose, "actClose", "Close", QKeySequence(), QStyle::SP_DialogCloseButton,
         &TfrmScriptEditor::actCloseExecute);
    make(actCompile, "actCompile", "Compile", QKeySequence(Qt::CTRL | Qt::Key_F9), QStyle::SP_DialogApplyButton,
         &TfrmScriptEditor::actCompileExecute);
    make(actTest, "actTest", "Test", QKeySequence(Qt::Key_F9), QStyle::SP_MediaPlay,
         &TfrmScriptEditor::actTestExecute);
    make(actFind, "actFind", "Find", QKeySequence(Qt::CTRL | Qt::Key_F), QStyle::SP_FileDialogContentsView,
         &TfrmScriptEditor::actFindExecute);
    make(actFindNext, "actFindNext", "Find Next", QKeySequence(Qt::Key_F3), QStyle::SP_ArrowForward,
         &TfrmScriptEditor::actFindNextExecute);
    make(actRestore, "actRestore", "Restore", QKeySequence(), QStyle::SP_TitleBarNormalButton,
         &TfrmScriptEditor::actRestoreExecute);
    actTest->setToolTip("Test the rule on a sample file");
    // These stay disabled until a rule is open; EnableRule turns them on.
    for (QAction* a : {actSave, actSaveAs, actCompile, actTest}) a->setEnabled(false);
}

void TfrmScriptEditor::BuildToolArea() {
    tbMenu = new QToolBar("Menu", this);
    tbMenu->setObjectName("tbMenu");
    tbMenu->setMovable(false);
    // The menu bar sits inside a tool bar band; setNativeMenuBar(false) keeps it in the window on
    // platforms with a global menu bar.
    mnuMain = new QMenuBar(tbMenu);
    mnuMain->setObjectName("mnuMain");
    mnuMain->setNativeMenuBar(false);
    QMenu* file = mnuMain->addMenu("&File");
    file->setObjectName("mnuFile");
    file->addActions({actNew, actOpen, actSave, actSaveAs, actClose});
    QMenu* edit = mnuMain->addMenu("&Edit");
    edit->setObjectName("mnuEdit");
    edit->addActions({actFind, actFindNext});
    QMenu* execute = mnuMain->addMenu("&Execute");
    execute->setObjectName("mnuExecute");
    execute->addActions({actCompile, actTest});
    tbMenu->addWidget(mnuMain);
    addToolBar(Qt::TopToolBarArea, tbMenu);

    tbIcons = new QToolBar("Icons", this);
    tbIcons->setObjectName("tbIcons");
    tbIcons->setMovable(false);
    tbIcons->addActions({actNew, actOpen, actSave, actSaveAs});
    tbIcons->addSeparator();
    tbIcons->addAction(actCompile);
    tbIcons->addAction(actTest);
    tbIcons->addSeparator();
    tbIcons->addAction(actClose);
    addToolBar(Qt::TopToolBarArea, tbIcons);

    tbRestore = new QToolBar("Restore", this);
    tbRestore->setObjectName("tbRestore");
    tbRestore->setMovable(false);
    tbRestore->addAction(actRestore);
    addToolBar(Qt::TopToolBarArea, tbRestore);
    // Shown only while the window is maximised, by LayoutBands.
    tbRestore->setVisible(false);
}

void TfrmScriptEditor::BuildEditArea() {
    smoMain = new QsciScintilla(this);
    smoMain->setObjectName("smoMain");
    smoMain->setAccessibleName("Rule text");
    smoMain->setToolTip("Press Ctrl+Tab to indent");
    SetUpRuleTextArea(smoMain);

    basicLexer_ = new BasicHighlighter(this);
    cppLexer_ = new CppHighlighter(this);
    pascalLexer_ = new PascalHighlighter(this);
    for (QsciLexer* lexer : {static_cast<QsciLexer*>(basicLexer_), cppLexer_, pascalLexer_}) {
        UseEditorFont(lexer);
        new RuleApis(lexer);  // owned by the lexer
    }
    smoMain->setLexer(basicLexer_);
    smoMain->setEnabled(false);

    connect(smoMain, &QsciScintilla::textChanged, this, [this] { smoMainChange(); });
}

void TfrmScriptEditor::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // FormShow: the root of the rule functions is open at every showing.
    reference_->ExpandRuleFunctions();
    LayoutBands();
}

void TfrmScriptEditor::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) LayoutBands();
}

void TfrmScriptEditor::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutBands();
}

void TfrmScriptEditor::LayoutBands() {
    const bool maximised = isMaximized();
    tbRestore->setVisible(maximised);
    // Example: a maximised window 1200 pixels wide with a 300-pixel menu band gives the icons band
    // 820, and the width never goes below 0. Leaving the maximised state removes both limits.
    if (maximised)
        tbIcons->setFixedWidth(std::max(0, width() - tbMenu->width() - 80));
    else
        tbIcons->setMinimumWidth(0), tbIcons->setMaximumWidth(QWIDGETSIZE_MAX);
}

void TfrmScriptEditor::smoMainChange() {
    // Text the window sets itself is not an edit.
    if (loading_) return;
    Modified = true;
    UpdateTitle();
    // Any edit removes the error mark, because its position may no longer fit the text.
    if (errorMarked_) ClearErrorMark();
}

void TfrmScriptEditor::SetPanel(int panel, const QString& text) {
    panels_[panel]->setText(text);
    SetAccessibleValue(panels_[panel], text);
    // Panel 0 holds the file name, which the title also shows.
    if (panel == 0) UpdateTitle();
}

void TfrmScriptEditor::UpdateTitle() {
    // "demo.arp* — Rule Editor": the rule's file name, "*" while it has unsaved changes;
    // "Untitled" for a new rule not yet saved; the bare caption while no rule is open.
    QString name = QFileInfo(RuleFileName).fileName();
    // Save As is enabled only while a rule is open, so an open rule without a file name is a new
    // one.
    if (name.isEmpty() && actSaveAs->isEnabled()) name = "Untitled";
    setWindowTitle(name.isEmpty() ? QStringLiteral("Rule Editor")
                                  : name + (Modified ? "*" : "") + QString::fromUtf8(" \u2014 Rule Editor"));
    setWindowModified(Modified);
}

void TfrmScriptEditor::ChangeType(int language) {
    // An index out of range changes nothing, and Language keeps its old value.
    if (language < 0 || language >= kRuleLanguages) return;
    Language = language;
    QsciLexer* lexers[] = {basicLexer_, cppLexer_, pascalLexer_};
    smoMain->setLexer(lexers[language]);
    // setLexer hands the lexer's font to the area; the margins keep the editor's.
    smoMain->setMarginsFont(EditorFont());
    SetPanel(1, kRuleLanguageNames[language]);
    // The engine's syntax is the shown name plus "Script", so 2 gives "PascalScript".
    Executor->SetSyntaxType(std::string(kRuleLanguageNames[language]) + "Script");
}

void TfrmScriptEditor::EnableRule() {
    for (QAction* a : {actSave, actSaveAs, actCompile, actTest}) a->setEnabled(true);
    smoMain->setEnabled(true);
    UpdateTitle();
}

bool TfrmScriptEditor::LoadRule(const std::string& fileName) {
    const QString path = QString::fromStdString(fileName);
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    // A failed open and a read that sets an error both count as unread.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        // The open rule, its name, language and state stay as they were: emptying the area
        // first would let the next Save write an empty text over that rule's file.
        ShowRuleFileError(this, "open", path, file.errorString());
        return false;
    }
    RuleFileForm form;
    const QString text = DecodeRuleFile(bytes, form);
    // The form is taken only after a successful read, so a failed open keeps the current rule's
    // form for its next save.
    form_ = form;
    // Placed as a channel reading the file would place it.
    nulInFile_ = FindNul(TextLineReader::DecodeText(std::string_view(bytes.constData(), bytes.size())));
    // The results of a Test belong to the rule it ran, so they are cleared before the text is
    // replaced.
    ResetResults();
    loading_ = true;
    ClearErrorMark();
    smoMain->setText(text);
    loading_ = false;
    // Indexed in the LineBreak order CrLf, Lf, Cr, so newly typed lines use the file's convention.
    const QsciScintilla::EolMode modes[] = {QsciScintilla::EolWindows, QsciScintilla::EolUnix, QsciScintilla::EolMac};
    smoMain->setEolMode(modes[static_cast<int>(form.lineBreak)]);
    smoMain->setCursorPosition(0, 0);
    RuleFileName = QFileInfo(path).absoluteFilePath();
    // The extension is matched exactly as written: "demo.arp" picks Pascal. A name without a dot,
    // or with any other extension, keeps the language the window had.
    const QString suffix = QFileInfo(path).fileName().section('.', -1);
    if (QFileInfo(path).fileName().contains('.')) {
        for (int i = 0; i < kRuleLanguages; ++i)
            if (suffix == kRuleExtensions[i]) ChangeType(i);
    }
    SetPanel(0, RuleFileName);
    // Set after setText, whose change was already silenced by loading_, so the title ends without
    // "*".
    Modified = false;
    UpdateTitle();
    EnableRule();
    smoMain->setFocus();
    // The area ends at the NUL: without a word, a Save would drop the rest of the file.
    if (nulInFile_)
        tv::ShowPlainNotice(RuleNulMessage(QFile::encodeName(RuleFileName).toStdString(), *nulInFile_) +
                            " What follows it is not shown, and saving writes the rule as shown.");
    return true;
}

bool TfrmScriptEditor::AskToSave() {
    if (!Modified) return true;
    // Yes saves, No continues without saving, and Cancel stops the calling command.
    const int answer = tvGn::ShowMsg("Changes have been made to the existing rule. Do you want to save first?",
                                     tvMsgConfirmation, tvBtnYes | tvBtnNo | tvBtnCancel, 0);
    if (answer == tvResCancel) return false;
    if (answer == tvResYes) {
        // Save goes on whatever it did, also when its Save As was cancelled; only a file that
        // could not be written stops the command, so that nothing is lost.
        bool writeFailed = false;
        // lastWriteFailed_ separates a write error from a cancelled dialog, since Save As returns
        // false for both.
        if (RuleFileName.isEmpty()) {
            // Save As reports a failed write itself; a cancelled dialog is no failure.
            writeFailed = !actSaveAsExecute() && lastWriteFailed_;
        } else {
            writeFailed = !actSaveExecute();
        }
        return !writeFailed;
    }
    return true;  // No
}

void TfrmScriptEditor::actNewExecute() {
    if (!AskToSave()) return;
    TfrmNewScript dialog(this);
    // A cancelled dialog, or one without a language, leaves the open rule as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.Language() < 0) return;
    ResetResults();
    loading_ = true;
    ClearErrorMark();
    smoMain->clear();
    loading_ = false;
    nulInFile_.reset();
    // The language is set before the name is cleared, and afterwards the area is empty and
    // enabled.
    ChangeType(dialog.Language());
    RuleFileName.clear();
    SetPanel(0, QString());
    // A new rule takes the single-byte form with CR LF, unless this window last read a
    // UTF-16 file, whose form the new rule keeps.
    if (form_.encoding != RuleFileForm::Encoding::Utf16) form_.encoding = RuleFileForm::Encoding::Utf8;
    form_.utf8Mark = false;
    form_.lineBreak = RuleFileForm::LineBreak::CrLf;
    smoMain->setEolMode(QsciScintilla::EolWindows);
    Modified = false;
    UpdateTitle();
    EnableRule();
    smoMain->setFocus();
}

void TfrmScriptEditor::actOpenExecute() {
    if (!AskToSave()) return;
    const QString path = AskRuleToOpen(this, QString::fromStdString(rulesFolder_));
    if (!path.isEmpty()) LoadRule(path.toStdString());
}

bool TfrmScriptEditor::WriteRule(const QString& path) {
    lastWriteFailed_ = false;
    // QSaveFile writes to a new file and replaces the target only on commit, so a failed write
    // leaves the old file as it was.
    QSaveFile file(path);
    const QByteArray bytes = EncodeRuleFile(smoMain->text(), form_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        lastWriteFailed_ = true;
        ShowRuleFileError(this, "create", path, file.errorString());
        return false;
    }
    // The file now holds the text as shown, so any NUL from the file that was read is gone.
    nulInFile_.reset();
    return true;
}

bool TfrmScriptEditor::actSaveExecute() {
    // A new rule has no name yet, so Save becomes Save As.
    if (RuleFileName.isEmpty()) return actSaveAsExecute();
    if (!WriteRule(RuleFileName)) return false;
    tvGn::ShowMsg("Rule '" + RuleFileName.toStdString() + "' saved!", tvMsgInformation, tvBtnOK, 0);
    Modified = false;
    UpdateTitle();
    return true;
}

bool TfrmScriptEditor::actSaveAsExecute() {
    // Cleared so that a cancelled dialog does not look like a failed write to AskToSave.
    lastWriteFailed_ = false;
    // With Language -1 no extension is offered.
    const QString path = AskRuleToSave(this, QString::fromStdString(rulesFolder_), Language);
    if (path.isEmpty()) return false;
    if (!WriteRule(path)) return false;
    // The name changes only after the write has succeeded.
    RuleFileName = path;
    SetPanel(0, path);
    tvGn::ShowMsg("Rule '" + path.toStdString() + "' saved!", tvMsgInformation, tvBtnOK, 0);
    Modified = false;
    UpdateTitle();
    return true;
}

void TfrmScriptEditor::actCloseExecute() { close(); }

void TfrmScriptEditor::closeEvent(QCloseEvent* event) {
    // The Test run is ended before the question, so its reports and any message box it shows are
    // done first.
    if (TestRun()->Running()) TestRun()->StopAndWait();
    // Cancel, or a failed write, keeps the window open.
    if (!AskToSave()) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

std::string TfrmScriptEditor::RuleBytes() const {
    const QString text = smoMain->text();
    // Follows the same rule as saving a Latin-1 file: text whose characters are all up to 0xFF
    // gives the file's own bytes, otherwise UTF-8. UTF-8 and UTF-16 rules both reach the engine as
    // UTF-8.
    if (form_.encoding == RuleFileForm::Encoding::Latin1) {
        bool single = true;
        for (QChar c : text)
            if (c.unicode() > 0xFF) single = false;
        if (single) return text.toLatin1().toStdString();
    }
    return text.toUtf8().toStdString();
}

void TfrmScriptEditor::MarkError(int line, int character) {
    MarkRuleError(smoMain, line, character);
    errorMarked_ = line >= 1;
}

void TfrmScriptEditor::ClearErrorMark() {
    ClearRuleErrorMark(smoMain);
    errorMarked_ = false;
}

void TfrmScriptEditor::actCompileExecute() {
    if (!actCompile->isEnabled()) return;
    ClearErrorMark();
    int32_t line = 0, character = 0;
    // The name the engine uses in its messages, "(new rule)" while the rule is unsaved.
    Executor->RuleName = RuleFileName.isEmpty() ? std::string("(new rule)") : QFile::encodeName(RuleFileName).toStdString();
    if (nulInFile_) {
        // The area ends where the file's NUL is: what it shows is not the file's rule.
        tv::ShowPlainNotice(RuleNulMessage(Executor->RuleName, *nulInFile_));
        // The mark goes at the NUL's position, as it would for a compile error.
        line = nulInFile_->line;
        character = nulInFile_->character;
    } else {
        const Status compiled = Executor->Compile(RuleBytes());
        if (compiled.Ok()) {
            tvGn::ShowMsg("Compile completed!", tvMsgInformation, tvBtnOK, 0);
            return;
        }
        tv::ShowPlainNotice(compiled.Located());
        line = compiled.line;
        character = compiled.character;
    }
    // Rows and events of an earlier Test came from a rule that no longer compiles.
    ResetResults();
    smoMain->setCursorPosition(std::max(0, line - 1), std::max(0, character - 1));
    MarkError(line, character);
    smoMain->setFocus();
}

// findFirst selects the match, so Find Next, which searches again from the caret, continues past
// it.
void TfrmScriptEditor::Search() {
    // Forward from the caret, plain text, letter case ignored, also inside words, no wrap.
    if (!smoMain->findFirst(SearchText, false, false, false, false, true)) tv::ShowPlainNotice("String not found!");
}

void TfrmScriptEditor::actFindExecute() {
    TFrmFind dialog(this);
    dialog.SetText(SearchText);
    // Cancel or an empty text keeps the last search text.
    if (dialog.exec() != QDialog::Accepted || dialog.Text().isEmpty()) return;
    SearchText = dialog.Text();
    Search();
}

void TfrmScriptEditor::actFindNextExecute() {
    // There is nothing to search before a first Find.
    if (SearchText.isEmpty()) return;
    Search();
}

void TfrmScriptEditor::actRestoreExecute() { showNormal(); }

void TfrmScriptEditor::actTestExecute() {
    // Returns at once while Test is disabled or a run is going, so a second F9 cannot start
    // another run.
    if (!actTest->isEnabled() || TestRun()->Running()) return;
    // Starts at the last sample chosen, otherwise beside the rule file.
    const QString sample = AskSampleFile(this, lastSampleFile_, RuleFileName);
    if (sample.isEmpty()) return;
    lastSampleFile_ = sample;

    ClearErrorMark();
    // The syntax the window compiles in (Pascal for a window without a language), and the
    // rule's lines as a channel compiles them.
    const std::string text = RuleTextFromLines(SplitTextLines(RuleBytes()));
    // The syntax is the Executor's, set by ChangeType; the sample path is the absolute one the
    // dialog returned.
    testPanel_->Start(Executor->SyntaxType(), text, lastSampleFile_);
    // Enabled again on the panel's Finished.
    actTest->setEnabled(false);
}

void TfrmScriptEditor::ResetResults() { testPanel_->Reset(); }

void TfrmScriptEditor::actStopExecute() { TestRun()->Stop(); }

RuleTestRun* TfrmScriptEditor::TestRun() const { return testPanel_->Run(); }

}  // namespace quillon
