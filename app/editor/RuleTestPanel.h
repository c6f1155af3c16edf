// The rule editor's Test panel ("pnlResults", under the editing area, hidden until a Test
// runs): the run's status line with its Stop button, the rows SaveResult would save and
// the events, as the Test run (RuleTestRun.h) reports them. The panel owns the run and its
// controls. The window starts the run here and follows the run's Error, InputError and
// Finished for what concerns the rule text and its own commands.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace quillon {

class RuleTestRun;

class RuleTestPanel : public QWidget {
    Q_OBJECT
public:
    // `parent`: the window's splitter under the editing area.
    explicit RuleTestPanel(QWidget* parent);

    RuleTestRun* Run() const { return run_; }
    // Shows the panel emptied, "Running over ..." the sample file, and starts `ruleText`
    // in `syntax` over it (`sampleFile`, its name as the file system takes it).
    void Start(const std::string& syntax, const std::string& ruleText, const QString& sampleFile);
    // The results of a Test belong to the rule it ran: stops a run that goes on and
    // empties and hides the panel.
    void Reset();

signals:
    // The run ended and the panel shows how (after the run's own Finished).
    void Finished();

private:
    void Reveal();
    void AddRow(const QString& table, const QStringList& names, const QStringList& values);
    void ShowError(const QString& text, int line, int character, bool stopped);
    void ShowFinished(bool completed);

    RuleTestRun* run_ = nullptr;  // the panel's child, as the controls
    QLabel* lblTestStatus = nullptr;
    QPushButton* btnStop = nullptr;
    QTableWidget* grdRows = nullptr;
    QListWidget* lstEvents = nullptr;
};

}  // namespace quillon
