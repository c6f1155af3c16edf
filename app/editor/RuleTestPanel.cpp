/*
 * Builds the Test panel and relays what its RuleTestRun reports. Rows go into the table; events,
 * messages, the left-out count and errors go into the event list; the end of the run goes into the
 * status line. Start empties and reveals the panel before starting the run, and Reset stops and
 * waits for the run before emptying and hiding it. The panel's own Finished comes only after it
 * has shown the result.
 */
#include "RuleTestPanel.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "RuleTestRun.h"

namespace quillon {

RuleTestPanel::RuleTestPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("pnlResults");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    auto* top = new QHBoxLayout;
    lblTestStatus = new QLabel(this);
    lblTestStatus->setObjectName("lblTestStatus");
    lblTestStatus->setAccessibleName("Test status");
    lblTestStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnStop = new QPushButton("&Stop", this);
    btnStop->setObjectName("btnStop");
    btnStop->setEnabled(false);
    top->addWidget(lblTestStatus, 1);
    top->addWidget(btnStop);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Horizontal, this);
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
    // Stays hidden until the first Start, where Reveal shows it.
    setVisible(false);

    // The connections are made once here, so every run reuses this one run object and its signals.
    run_ = new RuleTestRun(this);
    connect(btnStop, &QPushButton::clicked, run_, [this] { run_->Stop(); });
    connect(run_, &RuleTestRun::Row, this, &RuleTestPanel::AddRow);
    connect(run_, &RuleTestRun::Event, this, [this](const QString& text) { lstEvents->addItem(text); });
    connect(run_, &RuleTestRun::Message, this,
            [this](const QString& text) { lstEvents->addItem("ShowMessage: " + text); });
    // Example: 10 004 rows and events give "(4 more rows and events not shown)". This line arrives
    // just before Finished, so the final event count includes it.
    connect(run_, &RuleTestRun::Dropped, this, [this](int count) {
        lstEvents->addItem(QString("(%1 more rows and events not shown)").arg(count));
    });
    connect(run_, &RuleTestRun::Error, this, &RuleTestPanel::ShowError);
    connect(run_, &RuleTestRun::Finished, this, &RuleTestPanel::ShowFinished);
}

void RuleTestPanel::Start(const std::string& syntax, const std::string& ruleText, const QString& sampleFile) {
    Reveal();
    grdRows->setRowCount(0);
    lstEvents->clear();
    lblTestStatus->setText("Running over \"" + sampleFile + "\" ...");
    // The path is passed in the local 8-bit file-name encoding, so the run opens the same file the
    // dialog chose.
    run_->Start(syntax, ruleText, QFile::encodeName(sampleFile).toStdString());
    btnStop->setEnabled(true);
}

void RuleTestPanel::Reset() {
    // Waits for the old run to end before the table and list are emptied.
    if (run_->Running()) run_->StopAndWait();
    grdRows->setRowCount(0);
    lstEvents->clear();
    lblTestStatus->clear();
    setVisible(false);
}

void RuleTestPanel::Reveal() {
    // Sizes are set only when the panel goes from hidden to shown, so sizes the user drags later
    // are kept. Example: a 500-pixel splitter gives 300 to the editing area and 200 to the panel.
    if (isVisible()) return;
    setVisible(true);
    if (auto* split = qobject_cast<QSplitter*>(parentWidget())) {
        const int total = split->height();
        split->setSizes({total * 3 / 5, total - total * 3 / 5});
    }
}

void RuleTestPanel::AddRow(const QString& table, const QStringList& names, const QStringList& values) {
    const int row = grdRows->rowCount();
    grdRows->insertRow(row);
    grdRows->setItem(row, 0, new QTableWidgetItem(table));
    grdRows->setItem(row, 1, new QTableWidgetItem(names.join(", ")));
    grdRows->setItem(row, 2, new QTableWidgetItem(values.join(", ")));
    QStringList pairs;
    // Pairs run only up to the shorter list: names {a, b} with values {1} give the tooltip "a =
    // 1", shared by all three cells.
    for (qsizetype i = 0; i < names.size() && i < values.size(); ++i) pairs << names[i] + " = " + values[i];
    for (int column = 0; column < 3; ++column) grdRows->item(row, column)->setToolTip(pairs.join('\n'));
    // The first column is fitted to the first row only; later rows keep that width.
    if (row == 0) grdRows->resizeColumnToContents(0);
}

void RuleTestPanel::ShowError(const QString& text, int line, int character, bool stopped) {
    // A stop by the user reports only the line; other errors show the engine's text with line and
    // character. In both cases the status text is also added to the events.
    if (stopped) {
        lblTestStatus->setText("Stopped at Line " + QString::number(line) + ".");
    } else {
        lblTestStatus->setText(text + " at Line " + QString::number(line) + " Char " + QString::number(character));
    }
    lstEvents->addItem(lblTestStatus->text());
}

void RuleTestPanel::ShowFinished(bool completed) {
    btnStop->setEnabled(false);
    // The counts include every line in the event list, including messages, the error line and the
    // left-out count. When the run did not complete, the status keeps the text ShowError set.
    if (completed)
        lblTestStatus->setText(QString("Completed: %1 rows, %2 events.").arg(grdRows->rowCount()).arg(lstEvents->count()));
    emit Finished();
}

}  // namespace quillon
