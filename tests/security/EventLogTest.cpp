// The event log: NewEvent, the viewer, its purge dialog with the three modes, and the
// auto-purge setting, against a real EVENTLOG table.
#include <QAbstractItemModel>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include "SecurityKit.h"
#include "UiScript.h"

namespace testsupport {
namespace {

using Strings = std::vector<std::string>;

// Extends the shared security fixture with one helper that drives the event log viewer through a
// scripted series of windows, so each test lists only the steps particular to it.
class EventLogTest : public SecurityTest {
protected:
    // Opens the viewer, runs `steps`, then closes the viewer.
    void RunViewer(const std::function<void(UiScript&)>& steps) {
        // Every handler is queued before ShowEventLog is called, so it is already in place when
        // the viewer and its dialogs appear during that call.
        UiScript ui;
        steps(ui);
        // Appended after the test's own steps, so the viewer is closed only once every earlier
        // handler has run. A test whose steps return to the viewer therefore never needs to close
        // it itself.
        ui.OnWindow("TfrmEventLog", [&ui](QWidget* viewer) { ui.CloseLater(viewer, "bbClose"); });
        lib->ShowEventLog(nullptr);
        // Checked only after ShowEventLog has returned, when every window the script aimed at is
        // gone.
        ui.ExpectFinished();
    }
};

// Inserts one row with only a timestamp and a text. The ID comes from the table's identity column,
// and the remaining columns take the table's defaults. The single row affected is asserted.
void AddEvent(const std::string& when, const std::string& text) {
    ASSERT_EQ(Exec("INSERT INTO EVENTLOG (DATE_TIME_CREATED, EVENT) VALUES ('" + when + "', '" +
                   text + "')"),
              1);
}

// Sets the ID explicitly, so a test can lay out exact identities, gaps included. The timestamp is
// left to the table.
void AddEventWithId(int id, const std::string& text) {
    ASSERT_EQ(Exec("INSERT INTO EVENTLOG (ID, EVENT) VALUES (" + std::to_string(id) + ", '" +
                   text + "')"),
              1);
}

// Reads a cell of the viewer's grid as text, in the form the model gives it, e.g. "2005-03-17
// 10:00:00". Row 0 is the first row as the viewer orders them.
QString Cell(QWidget* viewer, int row, int column) {
    QAbstractItemModel* model = Child<QTableView>(viewer, "dbgEventLog")->model();
    return model->data(model->index(row, column)).toString();
}

// Typed lookups of the dialogs' controls by object name, shared by the purge and settings tests.
QRadioButton* Radio(QWidget* dialog, const char* name) { return Child<QRadioButton>(dialog, name); }
QLineEdit* Edit(QWidget* dialog, const char* name) { return Child<QLineEdit>(dialog, name); }
QDateEdit* Picker(QWidget* dialog, const char* name) { return Child<QDateEdit>(dialog, name); }

// The events the test put in (not those the dialogs write).
Strings Fixture(const std::string& prefix) {
    // Keeps the texts that start with the prefix, since rfind(prefix, 0) can only match at
    // position 0. So "from" matches "from at noon" but not "before", and the order stays that of
    // EventTexts.
    Strings kept;
    for (const std::string& text : EventTexts())
        if (text.rfind(prefix, 0) == 0) kept.push_back(text);
    return kept;
}

// The first event is written with no session, so its user column is empty. After LoginAs, which
// adds the login's two events as rows 1 and 2, the user column takes the session user. The text
// carries a quote and a two-byte UTF-8 character and must come back byte for byte.
TEST_F(EventLogTest, NewEventWritesEveryColumn) {
    EXPECT_EQ(lib->NewEvent("It's caf\xC3\xA9", "Host", 7), 1);
    LoginAs("admin", "admin");
    EXPECT_EQ(lib->NewEvent("after login", "Host", 1), 1);
    const std::vector<EventRow> events = Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].event, "It's caf\xC3\xA9");
    EXPECT_EQ(events[0].module, "Host");
    EXPECT_EQ(events[0].type, 7);
    EXPECT_EQ(events[0].user, "");
    EXPECT_EQ(events[0].computer, HostName());
    EXPECT_EQ(events[3].event, "after login");
    EXPECT_EQ(events[3].user, "admin");
}

// The three rows are inserted out of date order, and "second" gets a lower ID than "first". The
// viewer must therefore order by date, not by ID. The fourth row is the viewer's own "Event Log
// started." event, which is why the record label reads 4.
TEST_F(EventLogTest, ViewerShowsEveryEventOldestFirstWithTheCount) {
    AddEvent("2005-03-18 08:00:00", "second");
    AddEvent("2005-03-17 10:00:00", "first");
    AddEvent("2005-03-19 09:00:00", "third");
    RunViewer([](UiScript& ui) {
        ui.OnWindow("TfrmEventLog", [](QWidget* viewer) {
            EXPECT_EQ(viewer->windowTitle(), "Event Log");
            // The viewer opens at a fixed size.
            EXPECT_EQ(viewer->size(), QSize(767, 489));
            QAbstractItemModel* model = Child<QTableView>(viewer, "dbgEventLog")->model();
            ASSERT_EQ(model->rowCount(), 4);
            Strings titles;
            for (int c = 0; c < model->columnCount(); ++c)
                titles.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString());
            EXPECT_EQ(titles, (Strings{"ID", "Date Time", "Event", "Module", "Type", "User ID",
                                       "Computer Name"}));
            EXPECT_EQ(Cell(viewer, 0, 2), "first");
            EXPECT_EQ(Cell(viewer, 0, 1), "2005-03-17 10:00:00");
            EXPECT_EQ(Cell(viewer, 1, 2), "second");
            EXPECT_EQ(Cell(viewer, 2, 2), "third");
            EXPECT_EQ(Cell(viewer, 3, 2), "Event Log started.");
            EXPECT_EQ(Cell(viewer, 3, 3), "Security");
            EXPECT_EQ(Child<QLabel>(viewer, "lblRecNo")->text(), "4");
        });
    });
    // Opening and closing the viewer writes exactly one started event and one closed event.
    EXPECT_EQ(Fixture("Event Log"), (Strings{"Event Log started.", "Event Log closed."}));
}

// Purge-all deletes every row, including the event the purge writes about itself, and then logs a
// single report. The viewer is reloaded when the dialog closes.
TEST_F(EventLogTest, PurgingAllCountsItsOwnEventAndLeavesOnlyTheReport) {
    std::string message;
    RunViewer([&](UiScript& ui) {
        ui.OnWindow("TfrmEventLog", [&ui](QWidget* viewer) { ui.ClickLater(viewer, "bbPurge"); })
            .OnWindow("TfrmEventLogPurge", [&ui](QWidget* purge) {
                EXPECT_EQ(purge->windowTitle(), "Purge Event Log");
                // No mode is chosen when the dialog opens, so the purge button and both inputs
                // start disabled.
                for (const char* r : {"rbAll", "rbFirstRecords", "rbDates"})
                    EXPECT_FALSE(Radio(purge, r)->isChecked()) << r;
                EXPECT_FALSE(Child<QPushButton>(purge, "bbPurge")->isEnabled());
                EXPECT_FALSE(Edit(purge, "edtFirstRecordNo")->isEnabled());
                EXPECT_EQ(Edit(purge, "edtFirstRecordNo")->text(), "0");
                EXPECT_FALSE(Picker(purge, "dtpFrom")->isEnabled());
                // Ten rows at the moment of the purge, the dialogs' own events included.
                while (CountRows("SELECT ID FROM EVENTLOG") < 10) AddEvent("2010-01-01 00:00:00", "old");
                // Ten rows before the click, yet the report says 11: the purge's own event is
                // written first and deleted with the rest.
                ASSERT_EQ(CountRows("SELECT ID FROM EVENTLOG"), 10);
                Radio(purge, "rbAll")->click();
                // Choosing a mode is what enables the purge button.
                EXPECT_TRUE(Child<QPushButton>(purge, "bbPurge")->isEnabled());
                ui.ClickLater(purge, "bbPurge");
            })
            .Answer(QMessageBox::Ok, &message)
            .OnWindow("TfrmEventLogPurge", [&ui](QWidget* purge) {
                // Only the report remains after the purge, and the button stays enabled, so
                // another purge could follow.
                EXPECT_EQ(EventTexts(), (Strings{"11 records purged from Event Log."}));
                EXPECT_TRUE(Child<QPushButton>(purge, "bbPurge")->isEnabled());
                ui.CloseLater(purge, "bbClose");
            })
            .OnWindowWhen(
                "TfrmEventLog",
                // Reloaded after the dialog: the report and the dialog's closing event.
                [](QWidget* viewer) { return Child<QLabel>(viewer, "lblRecNo")->text() == "2"; },
                [](QWidget* viewer) { EXPECT_EQ(Cell(viewer, 0, 2), "11 records purged from Event Log."); });
    });
    // The same text is shown in the message box and stored as the report event.
    EXPECT_EQ(message, "11 records purged from Event Log.");
}

// N counts identities, not rows: rows with an ID below the lowest ID plus N are deleted. With IDs
// 100..110 and N = 5, the bound is 105, so 100 to 104 go and 5 are reported. With IDs 100, 102,
// ..., 110, the bound is still 105, so only 100, 102 and 104 go and 3 are reported.
TEST_F(EventLogTest, FirstRecordsPurgeBelowTheLowestIdPlusN) {
    const struct {
        std::vector<int> ids;
        const char* report;
        std::vector<int> kept;
    } cases[] = {
        {{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110},
         "First 5 records purged from Event Log.",
         {105, 106, 107, 108, 109, 110}},
        // With gaps in the identities, fewer rows lie below the bound.
        {{100, 102, 104, 106, 108, 110}, "First 3 records purged from Event Log.", {106, 108, 110}},
    };
    for (const auto& c : cases) {
        // Emptying the table first makes the fixture's 100 the lowest ID in both cases.
        ASSERT_GE(Exec("DELETE FROM EVENTLOG"), 0);
        // The dialogs' own events come after the fixture rows.
        ASSERT_GE(Exec("ALTER TABLE EVENTLOG ALTER COLUMN ID RESTART WITH 1000"), 0);
        // Each row is written as "row <id>" under the chosen identity.
        for (int id : c.ids) AddEventWithId(id, "row " + std::to_string(id));
        std::string message;
        RunViewer([&](UiScript& ui) {
            ui.OnWindow("TfrmEventLog", [&ui](QWidget* viewer) { ui.ClickLater(viewer, "bbPurge"); })
                .OnWindow("TfrmEventLogPurge", [&ui](QWidget* purge) {
                    Radio(purge, "rbFirstRecords")->click();
                    // Choosing the first-records mode is what enables the count field, which
                    // starts at "0".
                    QLineEdit* count = Edit(purge, "edtFirstRecordNo");
                    ASSERT_TRUE(count->isEnabled());
                    count->clear();
                    QTest::keyClicks(count, "x5!");  // only digits get in
                    EXPECT_EQ(count->text(), "5");
                    ui.ClickLater(purge, "bbPurge");
                })
                .Answer(QMessageBox::Ok, &message)
                .OnWindow("TfrmEventLogPurge", [&ui](QWidget* purge) { ui.CloseLater(purge, "bbClose"); });
        });
        EXPECT_EQ(message, c.report);
        std::vector<int> kept;
        for (const EventRow& row : Events())
            if (row.id < 1000) kept.push_back(static_cast<int>(row.id));
        EXPECT_EQ(kept, c.kept);
        // The event written before the purge names N as typed, 5, even when fewer rows go. Each
        // pass starts from an empty table, so there is exactly one such event.
        EXPECT_EQ(Fixture("Purging first"), (Strings{"Purging first 5 records from Event Log."}));
    }
}

// Blank, "0" and "00" are each refused with the same message. Each time the field stays enabled
// and gets focus, and nothing is deleted or logged.
TEST_F(EventLogTest, FirstRecordsRefuseBlankAndZero) {
    for (int id = 0; id < 3; ++id) AddEvent("2010-01-01 00:00:00", "old");
    RunViewer([](UiScript& ui) {
        ui.OnWindow("TfrmEventLog", [&ui](QWidget* viewer) { ui.ClickLater(viewer, "bbPurge"); })
            .OnWindow("TfrmEventLogPurge", [](QWidget* purge) { Radio(purge, "rbFirstRecords")->click(); });
        for (const char* typed : {"", "0", "00"}) {
            // Shared ownership is needed because the check handler runs during ShowEventLog, after
            // this loop has ended. A string local to the iteration would be gone by then.
            auto message = std::make_shared<std::string>();
            // typed is captured by value; it points at a string literal, so it stays valid when
            // the handler runs.
            ui.OnWindow("TfrmEventLogPurge", [typed, &ui](QWidget* purge) {
                  Edit(purge, "edtFirstRecordNo")->setText(typed);
                  ui.ClickLater(purge, "bbPurge");
              })
                .Answer(QMessageBox::Ok, message.get())
                .OnWindow("TfrmEventLogPurge", [typed, message](QWidget* purge) {
                    EXPECT_EQ(*message, "Number of first records to be purged cannot be blank or zero!")
                        << '"' << typed << '"';
                    EXPECT_TRUE(Edit(purge, "edtFirstRecordNo")->isEnabled());
                    EXPECT_EQ(purge->focusWidget(), Edit(purge, "edtFirstRecordNo"));
                });
        }
        // Closes the dialog after the third refusal, which returns control to the viewer's own
        // close step.
        ui.OnWindow("TfrmEventLogPurge", [&ui](QWidget* purge) { ui.CloseLater(purge, "bbClose"); });
    });
    // The three fixture rows survive every refusal.
    EXPECT_EQ(Fixture("old").size(), 3u);
    EXPECT_TRUE(Fixture("Purging").empty()) << "a refusal logs nothing";
}

// A range covers whole days, from 00:00:00 on the first day through 23:59:59 on the last. From
// 2005.03.17 to 2005.03.18, the midnight, noon and end-of-the-18th rows go (3), while the 16th at
// 23:59:59 and both rows of the 19th stay. A one-day range on the 19th then removes both of its
// rows (2).
TEST_F(EventLogTest, DateRangePurgesTheWholeDaysFromFirstToLast) {
    AddEvent("2005-03-16 23:59:59", "before");
    AddEvent("2005-03-17 00:00:00", "from at midnight");
    AddEvent("2005-03-17 13:00:00", "from at noon");
    AddEvent("2005-03-18 23:59:59", "to at the end");
    AddEvent("2005-03-19 00:00:00", "next day at midnight");
    AddEvent("2005-03-19 18:00:00", "next day evening");
    std::string range, sameDay, refused;
    RunViewer([&](UiScript& ui) {
        ui.OnWindow("TfrmEventLog", [&ui](QWidget* viewer) {
              // The oldest fixture row comes first.
              EXPECT_EQ(Cell(viewer, 0, 1), "2005-03-16 23:59:59");
              ui.ClickLater(viewer, "bbPurge");
          })
            .OnWindow("TfrmEventLogPurge", [&ui](QWidget* purge) {
                Radio(purge, "rbDates")->click();
                // The pickers use the same yyyy.MM.dd form that appears in the purge messages.
                EXPECT_EQ(Picker(purge, "dtpFrom")->displayFormat(), "yyyy.MM.dd");
                // Choosing the first day moves the last one along.
                Picker(purge, "dtpFrom")->setDate(QDate(2005, 3, 17));
                EXPECT_EQ(Picker(purge, "dtpTo")->date(), QDate(2005, 3, 17));
                // Setting the last day before the first is refused.
                Picker(purge, "dtpTo")->setDate(QDate(2005, 3, 16));
                ui.ClickLater(purge, "bbPurge");
            })
            .Answer(QMessageBox::Ok, &refused)
            .OnWindow("TfrmEventLogPurge", [&ui](QWidget* purge) {
                // After the refusal, focus returns to the first-day picker and nothing has been
                // deleted.
                EXPECT_EQ(purge->focusWidget(), Picker(purge, "dtpFrom"));
                EXPECT_EQ(Fixture("before").size(), 1u);
                // With the 18th as the last day, the two-day range is valid.
                Picker(purge, "dtpTo")->setDate(QDate(2005, 3, 18));
                ui.ClickLater(purge, "bbPurge");
            })
            .Answer(QMessageBox::Ok, &range)
            .OnWindow("TfrmEventLogPurge", [&ui](QWidget* purge) {
                // One day only: every event of it, not just the one at midnight.
                Picker(purge, "dtpFrom")->setDate(QDate(2005, 3, 19));
                // The first day is moved to the 19th, and the last day, already on the 18th,
                // follows it, so the range is that single day.
                ui.ClickLater(purge, "bbPurge");
            })
            .Answer(QMessageBox::Ok, &sameDay)
            .OnWindow("TfrmEventLogPurge", [&ui](QWidget* purge) { ui.CloseLater(purge, "bbClose"); })
            .OnWindow("TfrmEventLog", [](QWidget* viewer) {
                // The library writes dates as before the purge dialog opened.
                EXPECT_EQ(Cell(viewer, 0, 1), "2005-03-16 23:59:59");
            });
    });
    // Each click's outcome is compared after the viewer has returned.
    EXPECT_EQ(refused, "Date From must be earlier than Date To!");
    EXPECT_EQ(range, "3 records from 2005.03.17 to 2005.03.18 purged from Event Log.");
    EXPECT_EQ(sameDay, "2 records from 2005.03.19 to 2005.03.19 purged from Event Log.");
    EXPECT_EQ(Fixture("before"), (Strings{"before"}));
    // Each prefix covers deleted fixture rows: "from" matches the two on the 17th, "to at" the one
    // on the 18th, and "next day" the two on the 19th.
    for (const char* gone : {"from", "to at", "next day"}) EXPECT_TRUE(Fixture(gone).empty()) << gone;
    EXPECT_EQ(Fixture("Purging records"),
              (Strings{"Purging records from 2005.03.17 to 2005.03.18 fom Event Log.",
                       "Purging records from 2005.03.19 to 2005.03.19 fom Event Log."}));
}

// A trigger raises an exception on every delete from EVENTLOG, so the purge's delete fails. The
// dialog must report the failure, keep the row, and log a type 3 failure event instead of a count.
TEST_F(EventLogTest, AFailedPurgeIsReportedAsAFailure) {
    ASSERT_GE(Exec("CREATE EXCEPTION SEC_TEST_NO_PURGE 'purge blocked'"), 0);
    ASSERT_GE(Exec("CREATE TRIGGER SEC_TEST_NO_PURGE_T FOR EVENTLOG BEFORE DELETE AS "
                   "BEGIN EXCEPTION SEC_TEST_NO_PURGE; END"),
              0);
    AddEvent("2010-01-01 00:00:00", "old");
    std::string message;
    RunViewer([&](UiScript& ui) {
        ui.OnWindow("TfrmEventLog", [&ui](QWidget* viewer) { ui.ClickLater(viewer, "bbPurge"); })
            .OnWindow("TfrmEventLogPurge", [&ui](QWidget* purge) {
                Radio(purge, "rbAll")->click();
                ui.ClickLater(purge, "bbPurge");
            })
            .Answer(QMessageBox::Ok, &message)
            .OnWindow("TfrmEventLogPurge", [&ui](QWidget* purge) { ui.CloseLater(purge, "bbClose"); });
    });
    // Removes the trigger and the exception so that deletes from EVENTLOG succeed again.
    Exec("DROP TRIGGER SEC_TEST_NO_PURGE_T");
    Exec("DROP EXCEPTION SEC_TEST_NO_PURGE");
    EXPECT_EQ(message, "Purging the Event Log failed!");
    // The failed delete left the fixture row in place.
    EXPECT_EQ(Fixture("old").size(), 1u);
    bool failureLogged = false;
    for (const EventRow& row : Events())
        if (row.event == "Purging the Event Log failed." && row.type == 3) failureLogged = true;
    EXPECT_TRUE(failureLogged);
    // No count is reported for the failed purge.
    EXPECT_TRUE(Fixture("-1 records").empty());
}

// Choosing purge-by-months with 6 stores "6". A non-number is refused and the stored value is left
// alone. Choosing no purge stores "-1". Cancel stores nothing, even after the radio buttons were
// changed.
TEST_F(EventLogTest, SettingsRoundTrip) {
    std::string refused;
    RunViewer([&](UiScript& ui) {
        ui.OnWindow("TfrmEventLog", [&ui](QWidget* viewer) { ui.ClickLater(viewer, "bbSetting"); })
            .OnWindow("TfrmEventLogSettings", [&ui](QWidget* settings) {
                EXPECT_EQ(settings->windowTitle(), "Event Log Settings");
                EXPECT_TRUE(Radio(settings, "rbnNoPurge")->isChecked());
                // The months field is enabled only while purge-by-months is chosen.
                EXPECT_FALSE(Edit(settings, "edtMonths")->isEnabled());
                Radio(settings, "rbnPurgeMonths")->click();
                EXPECT_TRUE(Edit(settings, "edtMonths")->isEnabled());
                Edit(settings, "edtMonths")->setText("6");
                ui.CloseLater(settings, "bbOK");
            })
            .OnWindow("TfrmEventLog", [&ui](QWidget* viewer) {
                // OK has saved the setting before the viewer's handler runs.
                EXPECT_EQ(Setting("EVENTLOG_RECORDS_EXPIRY_MONTHS"), "6");
                ui.ClickLater(viewer, "bbSetting");
            })
            .OnWindow("TfrmEventLogSettings", [&ui](QWidget* settings) {
                EXPECT_TRUE(Radio(settings, "rbnPurgeMonths")->isChecked());
                // The dialog reloads the stored setting each time it opens.
                EXPECT_EQ(Edit(settings, "edtMonths")->text(), "6");
                Edit(settings, "edtMonths")->setText("six");
                ui.ClickLater(settings, "bbOK");  // refused: the dialog stays
            })
            .Answer(QMessageBox::Ok, &refused)
            .OnWindow("TfrmEventLogSettings", [&ui](QWidget* settings) {
                EXPECT_EQ(Setting("EVENTLOG_RECORDS_EXPIRY_MONTHS"), "6");
                Radio(settings, "rbnNoPurge")->click();
                ui.CloseLater(settings, "bbOK");
            })
            .OnWindow("TfrmEventLog", [&ui](QWidget* viewer) {
                // No purge is stored as -1, the value the login's automatic purge treats as
                // keeping everything.
                EXPECT_EQ(Setting("EVENTLOG_RECORDS_EXPIRY_MONTHS"), "-1");
                ui.ClickLater(viewer, "bbSetting");
            })
            .OnWindow("TfrmEventLogSettings", [&ui](QWidget* settings) {
                EXPECT_TRUE(Radio(settings, "rbnNoPurge")->isChecked());
                Radio(settings, "rbnPurgeMonths")->click();
                ui.CloseLater(settings, "bbCancel");
            });
    });
    EXPECT_EQ(refused, "The number of months must be a whole number of 0 or more!");
    // Cancel left the -1 stored by the previous OK.
    EXPECT_EQ(Setting("EVENTLOG_RECORDS_EXPIRY_MONTHS"), "-1") << "Cancel saves nothing";
}

}  // namespace
}  // namespace testsupport

int main(int argc, char** argv) { return testsupport::RunSecurityTests(argc, argv); }
