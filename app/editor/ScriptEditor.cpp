#include "ScriptEditor.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "AccessibleValue.h"
#include "BasicHighlighter.h"
#include "FindDialog.h"
#include "GlobalUnit.h"
#include "KeywordHighlighters.h"
#include "NewScriptDialog.h"
#include "PlainNotice.h"
#include "RuleApis.h"
#include "RuleFunctions.h"
#include "RuleTestRun.h"
#include "Script.h"
#include "ScriptExecutor.h"
#include "TextFileLines.h"
#include "TextLineReader.h"
#include "tvGnHeader.h"

namespace {

const char* const kLanguageNames[] = {"Basic", "C++", "Pascal"};
const char* const kExtensions[] = {"arb", "arc", "arp"};

constexpr int kErrorMarker = 1;
constexpr int kErrorIndicator = 8;
constexpr int kMarkerMargin = 1;

QFont EditorFont() {
    QFont font("Courier New", 10);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

// The lexer's styles all in the editing area's font, keeping their weight and slant.
void UseEditorFont(QsciLexer* lexer) {
    const QFont base = EditorFont();
    for (int style = 0; style < 128; ++style) {
        if (lexer->description(style).isEmpty()) continue;
        QFont font = base;
        const QFont own = lexer->defaultFont(style);
        font.setBold(own.bold());
        font.setItalic(own.italic());
        lexer->setFont(font, style);
    }
    lexer->setDefaultFont(base);
}

// A small picture drawn here: a stack of books for a group, one book for an entry.
QIcon BookIcon(int books) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor colours[] = {QColor(40, 90, 170), QColor(170, 60, 40), QColor(40, 130, 60)};
    for (int i = 0; i < books; ++i) {
        const int y = 12 - i * 4 - (books == 1 ? 4 : 0);
        const QRect r(2 + (i % 2), y, 12, books == 1 ? 12 : 4);
        p.fillRect(r, colours[i % 3]);
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    return QIcon(pixmap);
}

}  // namespace

TfrmScriptEditor::TfrmScriptEditor(std::string rulesFolder, QWidget* parent)
    : QMainWindow(parent, Qt::Window), rulesFolder_(std::move(rulesFolder)) {
    FormCreate();
}

TfrmScriptEditor::~TfrmScriptEditor() {
    // The Test run must end before the window's controls it reports to go.
    if (testRun_ != nullptr) testRun_->StopAndWait();
}

void TfrmScriptEditor::FormCreate() {
    setObjectName("TfrmScriptEditor");
    setWindowTitle("Rule Editor");
    resize(1000, 680);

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

    BuildActions();
    BuildToolArea();

    auto* outer = new QSplitter(Qt::Horizontal, this);
    outer->setObjectName("splReference");
    auto* left = new QSplitter(Qt::Vertical, outer);
    left->setObjectName("splResults");
    BuildEditArea();
    left->addWidget(smoMain);
    BuildResultsPanel(left);
    BuildReferencePanel(outer);
    outer->addWidget(left);
    outer->insertWidget(0, left);
    outer->setStretchFactor(0, 1);
    outer->setSizes({720, 280});
    left->setStretchFactor(0, 1);
    setCentralWidget(outer);

    sbrStatus = new QStatusBar(this);
    sbrStatus->setObjectName("sbrStatus");
    sbrStatus->setSizeGripEnabled(true);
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
    for (QLabel* panel : panels_) SetAccessibleValue(panel, QString());
    setStatusBar(sbrStatus);

    testRun_ = new RuleTestRun(this);
    connect(testRun_, &RuleTestRun::Row, this, [this](const QString& table, const QStringList& names,
                                                       const QStringList& values) {
        const int row = grdRows->rowCount();
        grdRows->insertRow(row);
        grdRows->setItem(row, 0, new QTableWidgetItem(table));
        grdRows->setItem(row, 1, new QTableWidgetItem(names.join(", ")));
        grdRows->setItem(row, 2, new QTableWidgetItem(values.join(", ")));
        QStringList pairs;
        for (qsizetype i = 0; i < names.size() && i < values.size(); ++i) pairs << names[i] + " = " + values[i];
        for (int column = 0; column < 3; ++column) grdRows->item(row, column)->setToolTip(pairs.join('\n'));
        if (row == 0) grdRows->resizeColumnToContents(0);
    });
    connect(testRun_, &RuleTestRun::Event, this, [this](const QString& text) { lstEvents->addItem(text); });
    connect(testRun_, &RuleTestRun::Message, this,
            [this](const QString& text) { lstEvents->addItem("ShowMessage: " + text); });
    connect(testRun_, &RuleTestRun::Dropped, this, [this](int count) {
        lstEvents->addItem(QString("(%1 more rows and events not shown)").arg(count));
    });
    connect(testRun_, &RuleTestRun::InputError, this, [this](const QString& path, const QString& reason) {
        ShowFileError("open", path, reason);
    });
    connect(testRun_, &RuleTestRun::Error, this, [this](const QString& text, int line, int character, bool stopped) {
        if (stopped) {
            lblTestStatus->setText("Stopped at Line " + QString::number(line) + ".");
        } else {
            lblTestStatus->setText(text + " at Line " + QString::number(line) + " Char " + QString::number(character));
        }
        lstEvents->addItem(lblTestStatus->text());
        if (line > 0) {
            smoMain->setCursorPosition(line - 1, character > 0 ? character - 1 : 0);
            if (!stopped) MarkError(line, character);
        }
    });
    connect(testRun_, &RuleTestRun::Finished, this, [this](bool completed) { TestFinished(completed); });
}

void TfrmScriptEditor::BuildActions() {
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
    for (QAction* a : {actSave, actSaveAs, actCompile, actTest}) a->setEnabled(false);
}

void TfrmScriptEditor::BuildToolArea() {
    tbMenu = new QToolBar("Menu", this);
    tbMenu->setObjectName("tbMenu");
    tbMenu->setMovable(false);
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
    tbRestore->setVisible(false);
}

void TfrmScriptEditor::BuildEditArea() {
    smoMain = new QsciScintilla(this);
    smoMain->setObjectName("smoMain");
    smoMain->setAccessibleName("Rule text");
    smoMain->setToolTip("Press Ctrl+Tab to indent");
    smoMain->setUtf8(true);
    smoMain->setFont(EditorFont());
    smoMain->setMarginsFont(EditorFont());
    smoMain->setMarginType(0, QsciScintilla::NumberMargin);
    smoMain->setMarginLineNumbers(0, true);
    smoMain->setMarginWidth(0, "00000");
    smoMain->setMarginType(kMarkerMargin, QsciScintilla::SymbolMargin);
    smoMain->setMarginWidth(kMarkerMargin, 14);
    smoMain->setMarginMarkerMask(kMarkerMargin, 1 << kErrorMarker);
    smoMain->markerDefine(QsciScintilla::RightTriangle, kErrorMarker);
    smoMain->setMarkerBackgroundColor(QColor(220, 30, 30), kErrorMarker);
    smoMain->setMarkerForegroundColor(QColor(140, 0, 0), kErrorMarker);
    smoMain->indicatorDefine(QsciScintilla::SquiggleIndicator, kErrorIndicator);
    smoMain->setIndicatorForegroundColor(QColor(220, 30, 30), kErrorIndicator);
    smoMain->setCaretLineVisible(true);
    smoMain->setCaretLineBackgroundColor(QColor(238, 238, 238));
    smoMain->SendScintilla(QsciScintillaBase::SCI_SETEXTRADESCENT, 1);
    smoMain->setEdgeMode(QsciScintilla::EdgeLine);
    smoMain->setEdgeColumn(120);
    smoMain->setEdgeColor(QColor(192, 192, 192));
    smoMain->setEolMode(QsciScintilla::EolWindows);
    smoMain->setIndentationsUseTabs(false);
    smoMain->setTabWidth(2);
    smoMain->setBraceMatching(QsciScintilla::SloppyBraceMatch);

    // Ctrl+Tab is the indent command; Tab itself does nothing and keeps the focus here.
    QsciCommand* tab = smoMain->standardCommands()->find(QsciCommand::Tab);
    if (tab != nullptr) {
        tab->setKey((Qt::Key_Tab | Qt::CTRL).toCombined());
        tab->setAlternateKey(0);
    }
    smoMain->installEventFilter(this);

    // Completion and call tips from the rule functions and the engine's catalogue.
    smoMain->setAutoCompletionSource(QsciScintilla::AcsAPIs);
    smoMain->setAutoCompletionThreshold(3);
    smoMain->setAutoCompletionCaseSensitivity(false);
    smoMain->setAutoCompletionReplaceWord(true);
    smoMain->setCallTipsStyle(QsciScintilla::CallTipsNoContext);
    smoMain->setCallTipsVisible(0);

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

void TfrmScriptEditor::BuildReferencePanel(QSplitter* parent) {
    auto* trees = new QSplitter(Qt::Vertical, parent);
    trees->setObjectName("splTrees");
    TreeView1 = new QTreeWidget(trees);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setAccessibleName("Rule functions");
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fsTree1 = new QTreeWidget(trees);
    fsTree1->setObjectName("fsTree1");
    fsTree1->setAccessibleName("Standard functions and variables");
    fsTree1->setHeaderHidden(true);
    fsTree1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FillTreeView1();
    FillFsTree1();
    // A double click puts the function's name at the caret.
    auto insertName = [this](QTreeWidgetItem* item) {
        const QString name = item->data(0, Qt::UserRole).toString();
        if (name.isEmpty() || !smoMain->isEnabled()) return;
        smoMain->insert(name);
        int line = 0, index = 0;
        smoMain->getCursorPosition(&line, &index);
        smoMain->setCursorPosition(line, index + static_cast<int>(name.size()));
        smoMain->setFocus();
    };
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, insertName);
    connect(fsTree1, &QTreeWidget::itemDoubleClicked, this, insertName);
}

// The name a declaration declares: the word before its "(" or ":".
static QString DeclaredName(const QString& declaration) {
    QString rest = declaration.section(' ', 1);
    const int end = static_cast<int>(rest.indexOf(QRegularExpression("[(:; ]")));
    return end < 0 ? rest : rest.left(end);
}

void TfrmScriptEditor::FillTreeView1() {
    auto* root = new QTreeWidgetItem(TreeView1, {"Functions"});
    root->setIcon(0, BookIcon(3));
    QStringList entries;
    for (const RuleFunction& f : RuleFunctions())
        if (f.listed) entries << QString::fromUtf8(f.declaration);
    entries.sort();
    for (const QString& text : entries) {
        auto* item = new QTreeWidgetItem(root, {text});
        item->setIcon(0, BookIcon(1));
        item->setToolTip(0, text);
        item->setData(0, Qt::UserRole, DeclaredName(text));
    }
}

void TfrmScriptEditor::FillFsTree1() {
    catalogueScript_ = std::make_unique<quillon::script::Script>();
    catalogueScript_->setSyntax("BasicScript");
    catalogueScript_->setParent(&quillon::script::GlobalUnit::standard());
    auto* functions = new QTreeWidgetItem(fsTree1, {"Functions"});
    functions->setIcon(0, BookIcon(3));
    auto* variables = new QTreeWidgetItem(fsTree1, {"Variables"});
    variables->setIcon(0, BookIcon(3));
    std::map<std::string, QTreeWidgetItem*> categories;
    for (const quillon::script::CatalogueEntry& e : catalogueScript_->catalogue()) {
        QTreeWidgetItem* parent = nullptr;
        if (e.kind == "function") {
            const std::string category = e.category.empty() ? "Other" : e.category;
            QTreeWidgetItem*& node = categories[category];
            if (node == nullptr) {
                node = new QTreeWidgetItem(functions, {QString::fromStdString(category)});
                node->setIcon(0, BookIcon(2));
            }
            parent = node;
        } else if (e.kind == "variable" || e.kind == "constant") {
            parent = variables;
        } else {
            continue;  // no classes and types
        }
        auto* item = new QTreeWidgetItem(parent, {QString::fromStdString(e.declaration)});
        item->setIcon(0, BookIcon(1));
        item->setToolTip(0, QString::fromStdString(e.description.empty() ? e.declaration : e.description));
        item->setData(0, Qt::UserRole, QString::fromStdString(e.name));
    }
    // Down to the second level: the categories show, their functions stay folded.
    functions->setExpanded(true);
    variables->setExpanded(true);
}

void TfrmScriptEditor::BuildResultsPanel(QSplitter* parent) {
    pnlResults = new QWidget(parent);
    pnlResults->setObjectName("pnlResults");
    auto* layout = new QVBoxLayout(pnlResults);
    layout->setContentsMargins(0, 2, 0, 0);
    auto* top = new QHBoxLayout;
    lblTestStatus = new QLabel(pnlResults);
    lblTestStatus->setObjectName("lblTestStatus");
    lblTestStatus->setAccessibleName("Test status");
    lblTestStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnStop = new QPushButton("&Stop", pnlResults);
    btnStop->setObjectName("btnStop");
    btnStop->setEnabled(false);
    connect(btnStop, &QPushButton::clicked, this, [this] { actStopExecute(); });
    top->addWidget(lblTestStatus, 1);
    top->addWidget(btnStop);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, pnlResults);
    grdRows = new QTableWidget(0, 3, split);
    grdRows->setObjectName("grdRows");
    grdRows->setAccessibleName("Rows SaveResult would save");
    grdRows->setHorizontalHeaderLabels({"Table", "Names", "Values"});
    grdRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdRows->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdRows->horizontalHeader()->setStretchLastSection(true);
    grdRows->verticalHeader()->setDefaultSectionSize(20);
    auto* eventsBox = new QWidget(split);
    auto* eventsLayout = new QVBoxLayout(eventsBox);
    eventsLayout->setContentsMargins(0, 0, 0, 0);
    auto* eventsLabel = new QLabel("Events:", eventsBox);
    lstEvents = new QListWidget(eventsBox);
    lstEvents->setObjectName("lstEvents");
    eventsLabel->setBuddy(lstEvents);
    lstEvents->setAccessibleName("Events");
    eventsLayout->addWidget(eventsLabel);
    eventsLayout->addWidget(lstEvents);
    grdRows->setColumnWidth(1, 220);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    pnlResults->setVisible(false);
}

void TfrmScriptEditor::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // FormShow: the root of the rule functions is open at every showing.
    if (QTreeWidgetItem* root = TreeView1->topLevelItem(0)) root->setExpanded(true);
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
    if (maximised)
        tbIcons->setFixedWidth(std::max(0, width() - tbMenu->width() - 80));
    else
        tbIcons->setMinimumWidth(0), tbIcons->setMaximumWidth(QWIDGETSIZE_MAX);
}

bool TfrmScriptEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == smoMain && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmScriptEditor::smoMainChange() {
    if (loading_) return;
    Modified = true;
    UpdateTitle();
    if (errorMarked_) ClearErrorMark();
}

void TfrmScriptEditor::SetPanel(int panel, const QString& text) {
    panels_[panel]->setText(text);
    SetAccessibleValue(panels_[panel], text);
    if (panel == 0) UpdateTitle();
}

void TfrmScriptEditor::UpdateTitle() {
    // "demo.arp* — Rule Editor": the rule's file name, "*" while it has unsaved changes;
    // "Untitled" for a new rule not yet saved; the bare caption while no rule is open.
    QString name = QFileInfo(RuleFileName).fileName();
    if (name.isEmpty() && actSaveAs->isEnabled()) name = "Untitled";
    setWindowTitle(name.isEmpty() ? QStringLiteral("Rule Editor")
                                  : name + (Modified ? "*" : "") + QString::fromUtf8(" \u2014 Rule Editor"));
    setWindowModified(Modified);
}

void TfrmScriptEditor::ChangeType(int language) {
    if (language < 0 || language > 2) return;
    Language = language;
    QsciLexer* lexers[] = {basicLexer_, cppLexer_, pascalLexer_};
    smoMain->setLexer(lexers[language]);
    // setLexer hands the lexer's font to the area; the margins keep the editor's.
    smoMain->setMarginsFont(EditorFont());
    SetPanel(1, kLanguageNames[language]);
    Executor->SetSyntaxType(std::string(kLanguageNames[language]) + "Script");
}

void TfrmScriptEditor::EnableRule() {
    for (QAction* a : {actSave, actSaveAs, actCompile, actTest}) a->setEnabled(true);
    smoMain->setEnabled(true);
    UpdateTitle();
}

void TfrmScriptEditor::ShowFileError(const QString& verb, const QString& path, const QString& reason) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                    "Cannot " + verb + " file \"" + path + "\". " + reason, QMessageBox::Ok, this);
    box.setObjectName("FileError");
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool TfrmScriptEditor::LoadRule(const std::string& fileName) {
    const QString path = QString::fromStdString(fileName);
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        // The open rule, its name, language and state stay as they were: emptying the area
        // first would let the next Save write an empty text over that rule's file.
        ShowFileError("open", path, file.errorString());
        return false;
    }
    RuleFileForm form;
    const QString text = DecodeRuleFile(bytes, form);
    form_ = form;
    // Placed as a channel reading the file would place it.
    nulInFile_ = FindNul(TextLineReader::DecodeText(std::string_view(bytes.constData(), bytes.size())));
    ResetResults();
    loading_ = true;
    ClearErrorMark();
    smoMain->setText(text);
    loading_ = false;
    const QsciScintilla::EolMode modes[] = {QsciScintilla::EolWindows, QsciScintilla::EolUnix, QsciScintilla::EolMac};
    smoMain->setEolMode(modes[static_cast<int>(form.lineBreak)]);
    smoMain->setCursorPosition(0, 0);
    RuleFileName = QFileInfo(path).absoluteFilePath();
    const QString suffix = QFileInfo(path).fileName().section('.', -1);
    if (QFileInfo(path).fileName().contains('.')) {
        for (int i = 0; i < 3; ++i)
            if (suffix == kExtensions[i]) ChangeType(i);
    }
    SetPanel(0, RuleFileName);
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
    const int answer = tvGn::ShowMsg("Changes have been made to the existing rule. Do you want to save first?",
                                     tvMsgConfirmation, tvBtnYes | tvBtnNo | tvBtnCancel, 0);
    if (answer == tvResCancel) return false;
    if (answer == tvResYes) {
        // Save goes on whatever it did, also when its Save As was cancelled; only a file that
        // could not be written stops the command, so that nothing is lost.
        bool writeFailed = false;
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
    if (dialog.exec() != QDialog::Accepted || dialog.Language() < 0) return;
    ResetResults();
    loading_ = true;
    ClearErrorMark();
    smoMain->clear();
    loading_ = false;
    nulInFile_.reset();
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
    QFileDialog dialog(this, "Open");
    dialog.setObjectName("dlgOpen");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(QString::fromStdString(rulesFolder_));
    dialog.setNameFilters({"Tavmere Quillon Rule (*.arb *.arc *.arp)", "Tavmere Quillon Rule in Basic (*.arb)",
                           "Tavmere Quillon Rule in C++ (*.arc)", "Tavmere Quillon Rule in Pascal (*.arp)"});
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    LoadRule(dialog.selectedFiles().first().toStdString());
}

bool TfrmScriptEditor::WriteRule(const QString& path) {
    lastWriteFailed_ = false;
    QSaveFile file(path);
    const QByteArray bytes = EncodeRuleFile(smoMain->text(), form_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        lastWriteFailed_ = true;
        ShowFileError("create", path, file.errorString());
        return false;
    }
    nulInFile_.reset();
    return true;
}

bool TfrmScriptEditor::actSaveExecute() {
    if (RuleFileName.isEmpty()) return actSaveAsExecute();
    if (!WriteRule(RuleFileName)) return false;
    tvGn::ShowMsg("Rule '" + RuleFileName.toStdString() + "' saved!", tvMsgInformation, tvBtnOK, 0);
    Modified = false;
    UpdateTitle();
    return true;
}

bool TfrmScriptEditor::actSaveAsExecute() {
    lastWriteFailed_ = false;
    QFileDialog dialog(this, "Save As");
    dialog.setObjectName("dlgSave");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The replace question is the editor's own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QString::fromStdString(rulesFolder_));
    dialog.setSizeGripEnabled(true);
    if (Language >= 0) {
        const QString ext = kExtensions[Language];
        dialog.setNameFilter(QString("Tavmere Quillon Rule in %1 (*.%2)").arg(kLanguageNames[Language], ext));
        dialog.setDefaultSuffix(ext);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const QString path = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    if (QFileInfo::exists(path)) {
        const int answer = tvGn::ShowMsg("Are you sure to replace the existing file '" + path.toStdString() + "'?",
                                         tvMsgConfirmation, tvBtnYes | tvBtnCancel, 0);
        if (answer != tvResYes) return false;
    }
    if (!WriteRule(path)) return false;
    RuleFileName = path;
    SetPanel(0, path);
    tvGn::ShowMsg("Rule '" + path.toStdString() + "' saved!", tvMsgInformation, tvBtnOK, 0);
    Modified = false;
    UpdateTitle();
    return true;
}

void TfrmScriptEditor::actCloseExecute() { close(); }

void TfrmScriptEditor::closeEvent(QCloseEvent* event) {
    if (testRun_->Running()) testRun_->StopAndWait();
    if (!AskToSave()) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

std::string TfrmScriptEditor::RuleBytes() const {
    const QString text = smoMain->text();
    if (form_.encoding == RuleFileForm::Encoding::Latin1) {
        bool single = true;
        for (QChar c : text)
            if (c.unicode() > 0xFF) single = false;
        if (single) return text.toLatin1().toStdString();
    }
    return text.toUtf8().toStdString();
}

void TfrmScriptEditor::MarkError(int line, int character) {
    ClearErrorMark();
    if (line < 1) return;
    const int l = line - 1;
    smoMain->markerAdd(l, kErrorMarker);
    int from = std::max(0, character - 1);
    // Underlined from the error position to the end of its line (without the break).
    const QString lineText = smoMain->text(l);
    int end = static_cast<int>(lineText.size());
    while (end > 0 && (lineText[end - 1] == '\n' || lineText[end - 1] == '\r')) --end;
    if (from >= end) from = std::max(0, end - 1);
    if (end > from) smoMain->fillIndicatorRange(l, from, l, end, kErrorIndicator);
    errorMarked_ = true;
}

void TfrmScriptEditor::ClearErrorMark() {
    smoMain->markerDeleteAll(kErrorMarker);
    const int lines = smoMain->lines();
    if (lines > 0) smoMain->clearIndicatorRange(0, 0, lines - 1, smoMain->text(lines - 1).size(), kErrorIndicator);
    errorMarked_ = false;
}

void TfrmScriptEditor::actCompileExecute() {
    if (!actCompile->isEnabled()) return;
    ClearErrorMark();
    int32_t line = 0, character = 0;
    Executor->RuleName = RuleFileName.isEmpty() ? std::string("(new rule)") : QFile::encodeName(RuleFileName).toStdString();
    if (nulInFile_) {
        // The area ends where the file's NUL is: what it shows is not the file's rule.
        tv::ShowPlainNotice(RuleNulMessage(Executor->RuleName, *nulInFile_));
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

void TfrmScriptEditor::Search() {
    // Forward from the caret, plain text, letter case ignored, also inside words, no wrap.
    if (!smoMain->findFirst(SearchText, false, false, false, false, true)) tv::ShowPlainNotice("String not found!");
}

void TfrmScriptEditor::actFindExecute() {
    TFrmFind dialog(this);
    dialog.SetText(SearchText);
    if (dialog.exec() != QDialog::Accepted || dialog.Text().isEmpty()) return;
    SearchText = dialog.Text();
    Search();
}

void TfrmScriptEditor::actFindNextExecute() {
    if (SearchText.isEmpty()) return;
    Search();
}

void TfrmScriptEditor::actRestoreExecute() { showNormal(); }

void TfrmScriptEditor::ShowResultsPanel() {
    if (pnlResults->isVisible()) return;
    pnlResults->setVisible(true);
    if (auto* split = qobject_cast<QSplitter*>(pnlResults->parentWidget())) {
        const int total = split->height();
        split->setSizes({total * 3 / 5, total - total * 3 / 5});
    }
}

void TfrmScriptEditor::actTestExecute() {
    if (!actTest->isEnabled() || testRun_->Running()) return;
    QFileDialog dialog(this, "Sample input file");
    dialog.setObjectName("dlgSample");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!lastSampleFile_.isEmpty()) {
        dialog.setDirectory(QFileInfo(lastSampleFile_).absolutePath());
        dialog.selectFile(lastSampleFile_);
    } else if (!RuleFileName.isEmpty()) {
        dialog.setDirectory(QFileInfo(RuleFileName).absolutePath());
    }
    dialog.setNameFilters({"All files (*)", "Text files (*.txt *.log *.csv)"});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    lastSampleFile_ = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();

    ClearErrorMark();
    ShowResultsPanel();
    grdRows->setRowCount(0);
    lstEvents->clear();
    lblTestStatus->setText("Running over \"" + lastSampleFile_ + "\" ...");
    // The syntax the window compiles in (Pascal for a window without a language), and the
    // rule's lines as a channel compiles them.
    const std::string text = RuleTextFromLines(SplitTextLines(RuleBytes()));
    testRun_->Start(Executor->SyntaxType(), text, QFile::encodeName(lastSampleFile_).toStdString());
    btnStop->setEnabled(true);
    actTest->setEnabled(false);
}

void TfrmScriptEditor::ResetResults() {
    // The results of a Test belong to the rule it ran.
    if (testRun_->Running()) testRun_->StopAndWait();
    grdRows->setRowCount(0);
    lstEvents->clear();
    lblTestStatus->clear();
    pnlResults->setVisible(false);
}

void TfrmScriptEditor::actStopExecute() { testRun_->Stop(); }

void TfrmScriptEditor::TestFinished(bool completed) {
    btnStop->setEnabled(false);
    actTest->setEnabled(true);
    if (completed)
        lblTestStatus->setText(QString("Completed: %1 rows, %2 events.").arg(grdRows->rowCount()).arg(lstEvents->count()));
}
