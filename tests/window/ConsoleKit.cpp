#include "ConsoleKit.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextDocument>
#include <cstdlib>
#include <filesystem>

#include "ExePath.h"
#include "MainWindow.h"
#include "ProgramFolder.h"
#include "ProgramHome.h"
#include "TestSupport.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"
#include "tvScHeader.h"

using namespace quillon;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

std::unique_ptr<testsupport::ProgramHome>& Folder() {
    static std::unique_ptr<testsupport::ProgramHome> folder;
    return folder;
}

std::string TemplateDb() { return Folder()->Path() + "/template.gdb"; }

}  // namespace

bool PrepareProgramFolder() {
    Folder() = std::make_unique<testsupport::ProgramHome>();
    // The channel dialog's animation lives in the program folder.
    Folder()->CopyAnimation();
    if (!AllLibrariesBuilt() || !tvDa::Bind() || !tvGn::Bind() || !tvSc::Bind()) return false;
    return testsupport::CreateSettingsDatabase(TemplateDb()) && testsupport::WriteChannels(TemplateDb(), {});
}

std::string Root() { return Folder()->Path(); }

bool ResetProgramFolder(const std::vector<testsupport::ChannelRow>& channels, std::string* error) {
    const std::string db = ExePath() + "QUILLON.GDB";
    fs::remove(db);
    fs::remove(ExePath() + "Quillon.ini");
    fs::remove(ExePath() + "Quillon.log");
    fs::remove_all(Folder()->Config());
    fs::copy_file(TemplateDb(), db);
    return channels.empty() || testsupport::WriteChannels(db, channels, error);
}

QStringList MonitorLines(TfrmMain& window) {
    window.FlushMonitor();
    auto* memo = window.findChild<QPlainTextEdit*>("mmoLog");
    return memo->document()->isEmpty() ? QStringList() : memo->toPlainText().split('\n');
}

bool HasLine(TfrmMain& window, const QString& text) {
    for (const QString& line : MonitorLines(window))
        if (line.endsWith("  " + text)) return true;
    return false;
}

}  // namespace testsupport

namespace testsupport {
bool Execute(const std::string& database, const std::string& sql) {
    const int32_t handle = tvDa::ConnectDB(database.c_str(), "SYSDBA", "plumtrees", nullptr, 1);
    if (handle < 0) return false;
    const bool ok = tvDa::UpdateRecords(handle, sql.c_str()) >= 0;
    tvDa::DisconnectDB(handle);
    return ok;
}
}  // namespace testsupport

namespace testsupport {
testsupport::ChannelRow Row(const std::string& description, const std::string& scanned, const std::string& processed,
                            const std::string& ruleFile, const std::string& dbName) {
    testsupport::ChannelRow row;
    row.description = description;
    row.scannedLocation = scanned;
    row.processedLocation = processed;
    row.ruleFile = ruleFile;
    row.dbName = dbName;
    return row;
}
}  // namespace testsupport
