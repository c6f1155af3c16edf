// The dialogs of the rule editor's file commands, each made for one question over
// `parent` and gone when it is answered: which rule to open ("dlgOpen"), where to save
// ("dlgSave", with the question whether to replace a file that is there), which sample file
// a Test runs over ("dlgSample"), and the box that says a file could not be read or
// written ("FileError"). Paths come back absolute; empty when the question was cancelled.
#pragma once

#include <QString>

class QWidget;

namespace quillon {

// Starts in `rulesFolder`.
QString AskRuleToOpen(QWidget* parent, const QString& rulesFolder);

// Starts in `rulesFolder`; offers the extension of `language` (0-2; -1: none) and adds it
// to a name without one. An existing file is replaced only when the user says so.
QString AskRuleToSave(QWidget* parent, const QString& rulesFolder, int language);

// Starts at `lastSample` when there is one, else in the folder of `ruleFile` when there is
// one.
QString AskSampleFile(QWidget* parent, const QString& lastSample, const QString& ruleFile);

// "Cannot <verb> file "<path>". <reason>", modal over `parent`.
void ShowRuleFileError(QWidget* parent, const QString& verb, const QString& path, const QString& reason);

}  // namespace quillon
