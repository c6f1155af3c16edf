// Small helpers of the service-form process tests: output lines, files and folders, and
// demo measurement lines.
#pragma once

#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "TestSupport.h"

namespace testsupport {

inline std::string Joined(const QStringList& lines) { return lines.join('\n').toStdString(); }

inline int CountContaining(const QStringList& lines, const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(wanted); }));
}

// A demo measurement line whose CHANNEL value is `tag` + "-" + i (i below 60).
inline std::string Line(const std::string& tag, int i) {
    return "2026-12-11 10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ";" + tag + "-" +
           std::to_string(i) + ";2.4GHz;-50dBm;12 V";
}

inline std::set<std::string> FileNames(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace testsupport
