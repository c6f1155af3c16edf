// What the console tests share: a temporary program folder (QUILLON_HOME) with a fresh
// settings database for each test, and the monitor's lines.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "ChannelRows.h"
#include "UiScript.h"
#include "WaitFor.h"

namespace quillon {
class TfrmMain;
}  // namespace quillon

namespace testsupport {

// Prepares the process: QUILLON_HOME on a temporary folder, the family libraries bound, a
// template settings database made once. Call from main after the application object.
bool PrepareProgramFolder();
// A fresh settings database (holding `channels`), no INI file, no monitor log, no
// autostart entry. False with `error` set when the database could not be written.
bool ResetProgramFolder(const std::vector<testsupport::ChannelRow>& channels = {}, std::string* error = nullptr);
// The temporary folder all of this lives in, for a test's own files.
std::string Root();

// The monitor's lines (after the waiting ones have been added).
QStringList MonitorLines(quillon::TfrmMain& window);
bool HasLine(quillon::TfrmMain& window, const QString& text);

}  // namespace testsupport

namespace testsupport {
// Runs one statement (UPDATE, DELETE) on the Firebird file `database`. False on failure.
bool Execute(const std::string& database, const std::string& sql);
}  // namespace testsupport

namespace testsupport {
// A CHANNEL_SETTING row with the given names; the rest as ChannelRow's defaults.
testsupport::ChannelRow Row(const std::string& description, const std::string& scanned, const std::string& processed,
                            const std::string& ruleFile, const std::string& dbName);
}  // namespace testsupport
