// What the console tests share: a temporary program folder (QUILLON_HOME) with a fresh
// settings database for each test, and the monitor's lines.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChannelRows.h"
#include "MainWindow.h"
#include "UiScript.h"
#include "WaitFor.h"
#include "tvGnHeader.h"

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

namespace testsupport {

inline const QString kAllStarted = "All enabled channels successfully started!";
inline const QString kSaveFirst =
    "Do you want to save the changes first?\r\rClicking No will revert to the last saved settings.";

// The name a screen reader announces for the widget (empty without one).
QString AccessibleName(QWidget* widget);

// A channel row whose folders and Firebird repository (table MEASUREMENT) exist under the
// test's folder, running the demo rule.
ChannelRow RealChannel(const std::string& description, bool disabled = false);
// A channel that only has to be shown and edited.
ChannelRow PlainChannel(const std::string& description, bool disabled = true);

// Fills a channel dialog with the values given and presses OK.
struct DialogEntry {
    std::string description = "New line";
    std::string ruleFile = "/srv/rules/new.arp";
    std::string scanned = "/srv/new/in";
    std::string processed = "/srv/new/done";
    std::string dbType = "Firebird";
    std::string dbServer = "embedded";
    std::string dbName = "/srv/new.fdb";
    std::string dbUser = "SYSDBA";
    std::string fileExt = ".txt";
    int scanInterval = 1000;
    bool disabled = true;
};

UiScript::ModalStep FillChannelDialog(const DialogEntry& e);

// The fixture of the console tests: the main window over a fresh program folder.
class Console : public testing::Test {
protected:
    void Open(const std::vector<testsupport::ChannelRow>& rows = {}, bool show = true) {
        std::string error;
        ASSERT_TRUE(testsupport::ResetProgramFolder(rows, &error)) << error;
        for (const auto& [key, on] : ini_) tvGn::SetInitSettingBool(key.first.c_str(), key.second.c_str(), on, "Quillon.ini");
        window = std::make_unique<quillon::TfrmMain>();
        if (show) window->show();
    }
    void Ini(const std::string& section, const std::string& key, bool on) { ini_.push_back({{section, key}, on}); }
    void TearDown() override {
        if (!window) return;
        window->Settings().SettingsModified = false;
        window->SetConfirmExit(false);
        window.reset();
    }

    QString Cell(int row, int column) const {
        return Get<QTableView>("sgdList")->model()->index(row - 1, column).data().toString();
    }
    QStringList Column(int column) const {
        QStringList texts;
        for (int row = 1; row <= Get<QTableView>("sgdList")->model()->rowCount(); ++row) texts << Cell(row, column);
        return texts;
    }
    void SelectRow(int row) {
        Get<QTableView>("sgdList")->setCurrentIndex(Get<QTableView>("sgdList")->model()->index(row - 1, 1));
        ASSERT_EQ(window->SelectedRow(), row);
    }
    std::vector<int32_t> EditIds() {
        std::vector<int32_t> ids;
        for (const quillon::ChannelSettings& c : window->EditChannels()) ids.push_back(c.ChannelID);
        return ids;
    }
    // Runs `action` (which opens modal windows) while `modals` answers them.
    static void Answer(UiScript& modals, const std::function<void()>& action) {
        action();
        EXPECT_TRUE(modals.WaitDone()) << "steps left";
        modals.Stop();
        EXPECT_TRUE(modals.unexpected.isEmpty()) << modals.unexpected.join('|').toStdString();
    }

    // The window's control of that object name; a test failure when it has none.
    template <typename T>
    T* Get(const char* name) const {
        return testsupport::Child<T>(window.get(), name);
    }

    std::unique_ptr<quillon::TfrmMain> window;

private:
    std::vector<std::pair<std::pair<std::string, std::string>, bool>> ini_;
};

}  // namespace testsupport
