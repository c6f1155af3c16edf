// --check-rule and --dry-run, through the functions the command line calls.
#include <gtest/gtest.h>

#include <sstream>

#include "JsonLines.h"
#include "RuleTools.h"
#include "RulesKit.h"
#include "TestSupport.h"

using testsupport::WriteFile;
using namespace quillon;

namespace {

struct ToolResult {
    int status;
    std::string out;
    std::string err;
};

ToolResult Check(const std::string& path) {
    std::ostringstream out, err;
    const int status = CheckRule(path, out, err);
    return {status, out.str(), err.str()};
}

ToolResult Dry(const std::string& rule, const std::vector<std::string>& inputs) {
    std::ostringstream out, err;
    const int status = DryRun(rule, inputs, out, err);
    return {status, out.str(), err.str()};
}

TEST(CheckRule, CompileErrorPositionsInEverySyntax) {
    struct Case {
        const char* file;
        const char* text;
        const char* position;  // "L:C"
    };
    const Case cases[] = {
        {"ok.arp", "begin\n  LogEvent(line_content);\nend.\n", nullptr},
        {"ok.arc", "{\n  LogEvent(line_content);\n}\n", nullptr},
        {"ok.arb", "LogEvent line_content\n", nullptr},
        {"undeclared.arp", "begin\n  LogEvent('a');\n  x := 1;\nend.\n", "3:3"},
        {"undeclared.arc", "{\n  LogEvent(\"a\");\n  x = 1;\n}\n", "3:3"},
        {"undeclared.arb", "LogEvent \"a\"\n  x = 1\n", "2:3"},
        {"crlf.arp", "begin\r\n\r\n    foo(1);\r\nend.\r\n", "3:5"},
        {"cr.arp", "begin\r\r    foo(1);\rend.\r", "3:5"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir.File(c.file), c.text);
        const ToolResult r = Check(dir.File(c.file));
        if (c.position == nullptr) {
            EXPECT_EQ(r.status, 0) << c.file << ": " << r.out;
            EXPECT_EQ(r.out, "Compile completed!\n") << c.file;
            EXPECT_EQ(r.err, "") << c.file;
        } else {
            // On standard error as compilers print theirs: FILE:LINE:COL: message.
            EXPECT_EQ(r.status, 1) << c.file;
            EXPECT_EQ(r.out, "") << c.file;
            const std::string prefix = dir.File(c.file) + ":" + c.position + ": ";
            EXPECT_TRUE(r.err.starts_with(prefix) && r.err.size() > prefix.size() + 1) << c.file << ": " << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.file << ": one line";
        }
    }
}

TEST(CheckRule, FilesItCannotUse) {
    testsupport::TempDir dir;
    WriteFile(dir.File("empty.arp"), "");
    ToolResult r = Check(dir.File("empty.arp"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Rule File '" + dir.File("empty.arp") + "' is empty!\n");

    r = Check(dir.File("missing.arp"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.arp"), std::string::npos) << r.err;

    // An extension in capitals selects no syntax: compiled as Pascal, with a note.
    WriteFile(dir.File("basic.ARB"), "LogEvent line_content\n");
    r = Check(dir.File("basic.ARB"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("PascalScript"), std::string::npos) << r.err;
}

// A NUL cut the rule where it stood, and "Compile completed!" hid what was lost.
TEST(CheckRule, ARuleFileHoldingANulIsACompileError) {
    struct Case {
        const char* file;
        std::string bytes;
        const char* position;  // "L:C"
    };
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"mid.arp", "begin\r\n  LogEvent('a');" + nul + " x\r\nend.\r\n", "2:17"},
        {"start.arb", "LogEvent \"a\"\n" + nul + "LogEvent \"b\"\n", "2:1"},
        {"cr.arc", "{\r\rLogEvent(\"a\");" + nul + "}", "3:15"},
        {"utf16.arp", testsupport::Utf16WithMark("begin\r\n  LogEvent('\xC2\xB5');" + nul + "\r\nend.", true), "2:18"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.File(c.file);
        WriteFile(path, c.bytes);
        const std::string line = std::string(c.position);
        const std::string message = "Rule file \"" + path + "\" holds a NUL byte at Line " +
                                    line.substr(0, line.find(':')) + " Char " + line.substr(line.find(':') + 1) + ".";
        ToolResult r = Check(path);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.out, "") << c.file;
        EXPECT_EQ(r.err, path + ":" + c.position + ": " + message + "\n") << c.file;
        // A dry run refuses it the same way, before reading any input.
        WriteFile(dir.File("in.txt"), "x\n");
        r = Dry(path, {dir.File("in.txt")});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.out, "") << c.file;
        EXPECT_EQ(r.err, path + ":" + c.position + ": " + message + "\n") << c.file;
    }
}

// Initializers run once, when the rule compiles: a row, a monitor line, a box or a pause
// there would happen at every Start and every file, so each is a compile error at the
// line of its call, also when a routine called by the initializer makes it.
TEST(CheckRule, RuleFunctionsWithEffectsAreRefusedInInitializers) {
    struct Case {
        const char* file;
        const char* text;
        const char* position;  // "L:C" of the statement or initializer that calls
        const char* function;
    };
    const Case cases[] = {
        {"save.arp", "var\n  ok: boolean = SaveResult('T', ['A'], [1]);\nbegin\nend.\n", "2:17", "SaveResult"},
        {"log.arc", "int f() {\n  LogEvent(\"x\");\n  return 1;\n}\nint n = f();\n", "2:3", "LogEvent"},
        {"show.arb", "Function F()\n  ShowMessage \"x\"\n  F = 1\nEnd Function\nDim n = F()\n", "2:3", "ShowMessage"},
        {"wait.arp", "const c = 1;\nfunction F: integer;\nbegin\n  Wait(10);\n  Result := c;\nend;\nvar n: integer = F;\n"
                     "begin\nend.\n", "4:3", "Wait"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir.File(c.file), c.text);
        const ToolResult r = Check(dir.File(c.file));
        EXPECT_EQ(r.status, 1) << c.file;
        const std::string prefix = dir.File(c.file) + ":" + c.position + ": " + c.function + " cannot be called from an initializer";
        EXPECT_TRUE(r.err.starts_with(prefix)) << c.file << ": " << r.err;
    }
    // In the body, and for the functions without effects in an initializer, all is well.
    WriteFile(dir.File("body.arp"),
              "var\n  parts: variant = Split('a;b', ';');\n  x: double = ParseToFloat('2k') + Power(2, 3) + Log10(10);\n"
              "begin\n  SaveResult('T', ['A'], [x]);\n  LogEvent(parts[1]);\nend.\n");
    const ToolResult r = Check(dir.File("body.arp"));
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(DryRun, ReadsTheInputAsAChannelDoes) {
    testsupport::TempDir dir;
    WriteFile(dir.File("echo.arp"), "begin LogEvent('[' + line_content + ']'); end.");
    // CR LF, lone LF and lone CR end lines, empty lines are skipped, a line of blanks is
    // run, the last line needs no break and nothing after a NUL byte is read.
    WriteFile(dir.File("input.txt"), std::string("a\r\nb\n\nc\r\r\n   \rd\0e\nf", 17));
    const ToolResult r = Dry(dir.File("echo.arp"), {dir.File("input.txt")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"event\":\"[a]\"}\n{\"event\":\"[b]\"}\n{\"event\":\"[c]\"}\n{\"event\":\"[   ]\"}\n"
              "{\"event\":\"[d]\"}\n");
}

TEST(DryRun, ErrorsGiveAnErrorLineAndStatusOne) {
    testsupport::TempDir dir;
    WriteFile(dir.File("input.txt"), "1\n2\n3\n4\n");
    // A rule that does not compile: nothing runs, also for an input without lines.
    WriteFile(dir.File("broken.arp"), "begin\n  LogEvent(;\nend.");
    WriteFile(dir.File("empty.txt"), "\n\n");
    ToolResult r = Dry(dir.File("broken.arp"), {dir.File("empty.txt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.starts_with("{\"error\":\"") && r.out.ends_with(",\"line\":2,\"char\":12}\n")) << r.out;
    EXPECT_TRUE(r.err.starts_with(dir.File("broken.arp") + ":2:12: ")) << r.err;

    // A run-time error: the JSON line on standard output, the place on standard error.
    WriteFile(dir.File("fails.arp"), "begin\n  if line_content = '3' then\n    RaiseException('three');\nend.");
    r = Dry(dir.File("fails.arp"), {dir.File("input.txt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "{\"error\":\"three\",\"line\":3,\"char\":5}\n");
    EXPECT_EQ(r.err, dir.File("fails.arp") + ":3:5: three\n");

    // An unreadable input.
    WriteFile(dir.File("echo.arp"), "begin LogEvent(line_content); end.");
    r = Dry(dir.File("echo.arp"), {dir.File("missing.txt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos);
}

TEST(Json, StringsAreEscaped) {
    std::string out;
    AppendJsonString(out, std::string("a\"b\\c\x01\n\t\x7f\xe9\xff/", 12));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\u0001\\u000a\\u0009\\u007f\xe9\xff/\"");
    EXPECT_EQ(JsonRowLine("T", {"A", "B"}, {"1", ""}), "{\"table\":\"T\",\"names\":[\"A\",\"B\"],\"values\":[\"1\",\"\"]}");
    EXPECT_EQ(JsonErrorLine("x", 3, 7), "{\"error\":\"x\",\"line\":3,\"char\":7}");
    EXPECT_EQ(JsonEventLine(""), "{\"event\":\"\"}");
}

}  // namespace

TEST(RuleTools, RuleAndInputFilesWithMarksAreDecoded) {
    testsupport::TempDir dir;
    const std::string rule = "begin\r\n  LogEvent('[' + line_content + ']');\r\nend.\r\n";
    const std::string broken = "begin\n  LogEvent('a');\n  x := 1;\nend.\n";
    struct Case {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"le.arp", testsupport::Utf16WithMark(rule, true)},
        {"be.arp", testsupport::Utf16WithMark(rule, false)},
        {"utf8.arp", "\xEF\xBB\xBF" + rule},
        {"le-broken.arp", testsupport::Utf16WithMark(broken, true)},
    };
    for (const Case& c : cases) {
        WriteFile(dir.File(c.file), c.bytes);
        const ToolResult r = Check(dir.File(c.file));
        if (std::string(c.file).find("broken") == std::string::npos) {
            EXPECT_EQ(r.out, "Compile completed!\n") << c.file;
        } else {
            EXPECT_TRUE(r.err.starts_with(dir.File(c.file) + ":3:3: ")) << c.file << ": " << r.err;
        }
    }
    // The input of a dry run, UTF-16 with a character beyond ASCII: UTF-8 in the output.
    WriteFile(dir.File("input.txt"), testsupport::Utf16WithMark("a\xE2\x82\xAC\r\nb", false));
    const ToolResult r = Dry(dir.File("le.arp"), {dir.File("input.txt")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"event\":\"[a\xE2\x82\xAC]\"}\n{\"event\":\"[b]\"}\n");
}
