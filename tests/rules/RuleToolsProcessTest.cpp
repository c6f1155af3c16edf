// The rule tools as an operator runs them: the program `quillon` of the build folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>

#include "RulesKit.h"
#include "TestSupport.h"

namespace {

struct Outcome {
    int status;  // the exit status; -signal when a signal ended the program
    std::string out;
    std::string err;
};

Outcome Quillon(const std::string& arguments) {
    testsupport::TempDir dir;
    const std::string errFile = dir.File("stderr");
    const std::string command = testsupport::BuildDir() + "/quillon " + arguments + " 2>'" + errFile + "'";
    Outcome o{-1, {}, {}};
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return o;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) o.out.append(buffer, n);
    const int status = pclose(p);
    // The shell reports a program ended by signal N as 128 + N.
    o.status = WIFEXITED(status) ? (WEXITSTATUS(status) > 128 ? -(WEXITSTATUS(status) - 128) : WEXITSTATUS(status)) : -1;
    o.err = testsupport::ReadFile(errFile);
    return o;
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

TEST(RuleToolsProcess, CheckRuleAndDryRun) {
    testsupport::TempDir dir;
    const std::string rules = testsupport::BuildDir() + "/rules/";

    Outcome o = Quillon("--check-rule " + Quote(rules + "demo.arb"));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "Compile completed!\n");

    testsupport::WriteFile(dir.File("bad.arc"), "{\n  LogEvent(\"a\");\n  x = 1;\n}\n");
    o = Quillon("--check-rule " + Quote(dir.File("bad.arc")));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, dir.File("bad.arc") + ":3:3: Undeclared identifier: 'x'\n");

    // The sample rules as installed in the program folder.
    const std::string demoIn = testsupport::SourceFile("tests/rules/corpus/demo.in");
    o = Quillon("--dry-run " + Quote(rules + "demo.arp") + " " + Quote(demoIn));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, testsupport::ReadFile(testsupport::SourceFile("tests/rules/corpus/demo.out")));

    // A line the demo rule refuses: the rows before it, then the error with its position.
    testsupport::WriteFile(dir.File("input.txt"), "2026-12-11 10:00:00;CH01;2.4GHz;-50dbm;12 V\nno fields\n");
    o = Quillon("--dry-run " + Quote(rules + "demo.arp") + " " + Quote(dir.File("input.txt")));
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(o.out.ends_with("\n{\"error\":\"Expected 5 fields separated by \\\";\\\": no fields\",\"line\":13,"
                                "\"char\":5}\n"))
        << o.out;
    EXPECT_EQ(o.err, rules + "demo.arp:13:5: Expected 5 fields separated by \";\": no fields\n");

    // A rule file with a NUL: a compile error at the NUL, not a rule cut short.
    testsupport::WriteFile(dir.File("nul.arp"), std::string("begin\n  LogEvent('a');\0\nend.\n", 28));
    o = Quillon("--check-rule " + Quote(dir.File("nul.arp")));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, dir.File("nul.arp") + ":2:17: Rule file \"" + dir.File("nul.arp") +
                         "\" holds a NUL byte at Line 2 Char 17.\n");

    // Wrong use of the command line is no tool run.
    EXPECT_EQ(Quillon("--dry-run " + Quote(rules + "demo.arp")).status, 2);
}

// An initializer that never returns: --check-rule gives up after 10 s and says so, at the
// place it had reached.
TEST(RuleToolsProcess, CheckRuleGivesUpOnInitializersThatDoNotReturn) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("loop.arp"),
                         "function Forever: integer;\nbegin\n  while True do\n    Result := 1;\nend;\n"
                         "var n: integer = Forever;\nbegin\nend.\n");
    // A loop without a statement in its body cannot be seen by a statement hook.
    testsupport::WriteFile(dir.File("empty.arc"), "int f() {\n  for (;;) ;\n  return 1;\n}\nint n = f();\n");
    for (const char* file : {"loop.arp", "empty.arc"}) {
        const auto started = std::chrono::steady_clock::now();
        const Outcome o = Quillon("--check-rule " + Quote(dir.File(file)));
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(o.status, 1) << file;
        EXPECT_EQ(o.out, "") << file;
        const std::string message = "Rule \"" + dir.File(file) + "\" did not finish compiling within 10 s.\n";
        EXPECT_TRUE(o.err.starts_with(dir.File(file) + ":") && o.err.ends_with(": " + message)) << o.err;
        EXPECT_GE(seconds, 9.5) << file;
        EXPECT_LT(seconds, 30) << file;
    }
}

// A string literal beyond the engine's 256 MB limit aborted the program (SIGABRT).
TEST(RuleToolsProcess, AHugeStringLiteralIsACompileError) {
    testsupport::TempDir dir;
    std::string text = "begin\n  LogEvent('";
    text.append((size_t(256) << 20) + 1, 'x');
    text += "');\nend.\n";
    testsupport::WriteFile(dir.File("huge.arp"), text);
    text.clear();
    text.shrink_to_fit();
    const Outcome o = Quillon("--check-rule " + Quote(dir.File("huge.arp")));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, dir.File("huge.arp") + ":2:12: String literal too long (268435457 bytes; at most 268435456)\n");
}

}  // namespace
