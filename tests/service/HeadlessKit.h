// What the headless process tests share: the demo rule and demo measurement lines, the
// monitor's output counted, and the Headless fixture (a program folder with channels, each
// with its own folders and Firebird repository).
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ProcessTestKit.h"
#include "TestSupport.h"

namespace testsupport::headless {

// The same helpers as every process test's.
using testsupport::FileNames;
using testsupport::Joined;
using testsupport::ReadFile;

inline const QString kStarted = "All enabled channels successfully started!";

// The demo rule of the rules folder; with `waitMs` it first waits that long on every line,
// so that a test can act while a file is half done.
inline std::string DemoRule(int waitMs = 0) {
    std::string rule = ReadFile(testsupport::SourceDir() + "/rules/demo.arp");
    const auto body = rule.find("\nbegin\n");
    if (waitMs > 0 && body != std::string::npos)
        rule.insert(body + 7, "  Wait(" + std::to_string(waitMs) + ");\n");
    return rule;
}

// A demo measurement line whose CHANNEL value is `tag` + "-" + i, unique in a test.
inline std::string Line(const std::string& tag, int i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-12-11 10:%02d:%02d", i / 60 % 60, i % 60);
    return std::string(stamp) + ";" + tag + "-" + std::to_string(i) + ";2.4GHz;-50dBm;12 V";
}

inline std::vector<std::string> Lines(const std::string& tag, int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(Line(tag, i));
    return lines;
}

inline int CountContaining(const QStringList& lines, const QString& text) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); }));
}

using Channel = testsupport::PlantChannel;

class Headless : public ::testing::Test, protected testsupport::ChannelPlant {
protected:
    void SetUp() override {
        if (!testsupport::DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
    }

    // A channel with its own folders and Firebird repository running `rule`.
    Channel AddChannel(const std::string& description, const std::string& rule) {
        const std::string ruleFile = Beside(description + ".arp");
        std::ofstream(ruleFile, std::ios::binary) << rule;
        return Add(description, ruleFile);
    }
};

}  // namespace testsupport::headless
