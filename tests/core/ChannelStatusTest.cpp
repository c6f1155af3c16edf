// How --status writes a channel: the failure fields, and texts that must stay one line or
// valid JSON.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <cstdlib>
#include <ctime>

#include "ChannelStatus.h"

using namespace quillon;

namespace {

TEST(ChannelStatus, FailuresAndAwkwardTextsKeepOneLineAndValidJson) {
    // The text form prints lastErrorTime as local time; fixing TZ at UTC and calling tzset makes
    // the expected stamp hold on any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    ChannelStatus c;
    c.description = "Line\nfeed \"quoted\"";
    c.state = "stopped";
    c.counters.files = 1;
    c.counters.rows = 1;
    c.counters.failedFiles = 2;
    c.counters.lastError = "Error while processing file \"/in/x.txt\": bad\nrule";
    c.counters.lastErrorTime = 1797156131;  // 2026-12-13 10:02:11 UTC
    // -1 stands for a scanned folder that could not be read: the text says so, and the JSON gives
    // null for waiting_files.
    c.waitingFiles = -1;
    // Line breaks in the description and the error come out as a backslash and n, so the channel
    // stays one line; double quotes are left unescaped in the text form.
    EXPECT_EQ(StatusText({c}),
              "\"Line\\nfeed \"quoted\"\": stopped; 1 file, 1 row since start; 2 failed files; scanned folder "
              "unreadable; last error: 2026-12-13 10:02:11 Error while processing file \"/in/x.txt\": bad\\nrule\n");

    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(StatusJson({c})));
    const QJsonObject o = doc["channels"].toArray().at(0).toObject();
    EXPECT_EQ(o["description"].toString().toStdString(), c.description);
    EXPECT_EQ(o["failed_files"].toInt(), 2);
    EXPECT_TRUE(o["waiting_files"].isNull());
    EXPECT_EQ(o["last_error"]["time"].toString(), "2026-12-13T10:02:11Z");
    // Parsed back, the JSON gives the error text exactly as stored, its line break included.
    EXPECT_EQ(o["last_error"]["text"].toString().toStdString(), c.counters.lastError);
    EXPECT_EQ(StatusText({}), "No channels.\n");
}

}  // namespace
