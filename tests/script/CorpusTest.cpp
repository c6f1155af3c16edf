// Every program of the corpus gives the output beside it (see corpus/README.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "CorpusRunner.h"

namespace fs = std::filesystem;

namespace {

// QUILLON_SOURCE_DIR overrides the source directory built into the tests, so the corpus can be
// found in another tree.
fs::path CorpusDir() {
    const char* src = std::getenv("QUILLON_SOURCE_DIR");
    return fs::path(src ? src : QUILLON_SCRIPT_SOURCE_DIR) / "tests" / "script" / "corpus";
}

// Keeps only files with a rule extension, so .in and .out files are skipped, and sorts them so
// that test order and names stay stable.
std::vector<std::string> Programs() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(CorpusDir()))
        if (!testsupport::SyntaxOf(e.path().string()).empty()) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, GivesExpectedOutput) {
    fs::path prog = CorpusDir() / GetParam();
    fs::path stem = prog;
    // stem drops the rule extension: x.arp gives x, the base for the shared x.out and x.in files.
    stem.replace_extension();
    // x.arp.out beats x.out: for cases whose output differs by syntax
    fs::path expected = fs::exists(prog.string() + ".out") ? fs::path(prog.string() + ".out") : fs::path(stem.string() + ".out");
    ASSERT_TRUE(fs::exists(expected)) << "no expected output for " << prog;
    // Without x.in the program runs once, with an empty line.
    std::string input = fs::exists(stem.string() + ".in") ? stem.string() + ".in" : "";
    std::vector<std::string> want = testsupport::ReadLines(expected.string());
    std::vector<std::string> got = testsupport::Run(prog.string(), input);
    // Both sides are joined into one text, so a failure shows the whole difference at once.
    std::string wantText, gotText;
    for (auto& l : want) wantText += l + "\n";
    for (auto& l : got) gotText += l + "\n";
    EXPECT_EQ(wantText, gotText) << prog;
}

// gtest parameter names may contain only letters, digits and underscores, so x.arp becomes x_arp.
std::string Name(const ::testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Programs, Corpus, ::testing::ValuesIn(Programs()), Name);

}  // namespace
