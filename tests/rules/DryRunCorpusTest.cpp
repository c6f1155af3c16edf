// The dry-run corpus (corpus/README.md): every case in every syntax it is written in.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "RuleTools.h"
#include "RulesKit.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace quillon;

namespace {

// Every corpus case, its input and its expected output sit together in this one folder of the
// source tree.
fs::path CorpusDir() { return testsupport::SourceFile("tests/rules/corpus"); }

// The input files of a case: name.in cut at its "#compile" lines (none: one empty file).
std::vector<std::string> InputFiles(const fs::path& in, const testsupport::TempDir& dir) {
    // Starting with one empty part means a missing .in file still yields one empty input file;
    // "a\n#compile\nb\n" yields two files, "a\n" and "b\n".
    std::vector<std::string> parts(1);
    if (fs::exists(in)) {
        std::istringstream lines(testsupport::ReadFile(in.string()));
        std::string line;
        while (std::getline(lines, line)) {
            if (line == "#compile")
                parts.emplace_back();
            else
                parts.back() += line + "\n";
        }
    }
    std::vector<std::string> files;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Files are named input0.txt, input1.txt, … in the order of their parts, and that order is
        // how DryRun receives them.
        files.push_back(dir.File("input" + std::to_string(i) + ".txt"));
        testsupport::WriteFile(files.back(), parts[i]);
    }
    return files;
}

void CheckCase(const fs::path& rule, const fs::path& in, const fs::path& shared) {
    fs::path expectedFile = rule;
    expectedFile += ".out";
    // An output written for this syntax alone, such as x.arp.out, wins over the shared x.out.
    if (!fs::exists(expectedFile)) expectedFile = shared;
    ASSERT_TRUE(fs::exists(expectedFile)) << "no expected output for " << rule;
    const std::string expected = testsupport::ReadFile(expectedFile.string());

    testsupport::TempDir dir;
    std::ostringstream out, err;
    const int status = DryRun(rule.string(), InputFiles(in, dir), out, err);
    EXPECT_EQ(out.str(), expected) << rule << "\nstandard error:\n" << err.str();
    std::string lastLine = expected;
    while (!lastLine.empty() && lastLine.back() == '\n') lastLine.pop_back();
    // Trailing newlines are stripped first, so for "{…}\n{\"error\":…}\n" the last line is the
    // error object; text without a newline is its own last line.
    lastLine.erase(0, lastLine.rfind('\n') == std::string::npos ? 0 : lastLine.rfind('\n') + 1);
    // The expected exit code follows from the output: 1 when its last line is an error object,
    // otherwise 0.
    EXPECT_EQ(status, lastLine.starts_with("{\"error\":") ? 1 : 0) << rule;
}

TEST(DryRunCorpus, EveryCaseInEverySyntax) {
    int cases = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(CorpusDir())) {
        const fs::path path = entry.path();
        const std::string ext = path.extension().string();
        // Only rule files in the three syntaxes count as cases; .in and .out files are skipped.
        if (ext != ".arp" && ext != ".arc" && ext != ".arb") continue;
        fs::path base = path;
        base.replace_extension();
        SCOPED_TRACE(path.filename().string());
        // The three syntax versions of a case share one base.in and one base.out.
        CheckCase(path, base.string() + ".in", base.string() + ".out");
        ++cases;
    }
    // Guards against an empty or misplaced folder, which would let the loop pass without checking
    // anything.
    EXPECT_GT(cases, 0) << "no corpus found in " << CorpusDir();
}

TEST(DryRunCorpus, SampleRulesGiveTheSameOutput) {
    for (const char* name : {"demo.arp", "demo.arc", "demo.arb"}) {
        SCOPED_TRACE(name);
        // A rule's own .out file beside it in rules/ would take precedence; otherwise all three
        // samples must match the corpus demo.out.
        CheckCase(testsupport::SourceFile(std::string("rules/") + name), CorpusDir() / "demo.in", CorpusDir() / "demo.out");
    }
}

}  // namespace
