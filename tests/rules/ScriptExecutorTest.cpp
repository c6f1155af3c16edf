// The executor: syntax selection, compile results, runs, errors and aborts.
#include <gtest/gtest.h>

#include <thread>

#include "RuleSyntax.h"
#include "RulesKit.h"

using testsupport::RecordingChannel;
using namespace quillon;

namespace {

// Each rule logs its syntax name followed by line_content, so the recorded output shows which rule
// ran and on which line.
const char* kPascalRule = "begin LogEvent('pascal ' + line_content); end.";
const char* kBasicRule = "LogEvent \"basic \" & line_content\r\n";

// Only an exact lowercase final extension counts. Uppercase variants, a bare name without a dot
// and an extension on a directory all give null, while x.tar.arc still selects C++Script by its
// last extension.
TEST(RuleSyntax, ExtensionsAreComparedExactly) {
    struct Case {
        const char* path;
        const char* syntax;  // null: none selected
    };
    const Case cases[] = {
        {"/r/x.arb", "BasicScript"},   {"/r/x.arc", "C++Script"}, {"/r/x.arp", "PascalScript"},
        {"/r/x.ARB", nullptr},         {"/r/x.Arp", nullptr},     {"/r/x.txt", nullptr},
        {"/r/arb", nullptr},           {"/r.arb/x", nullptr},     {"/r/x.tar.arc", "C++Script"},
    };
    for (const Case& c : cases) {
        const char* got = SyntaxForRuleFile(c.path);
        if (c.syntax == nullptr)
            EXPECT_EQ(got, nullptr) << c.path;
        else
            EXPECT_STREQ(got, c.syntax) << c.path;
    }
}

// A failed selection returns false and leaves the syntax as it was: PascalScript for a fresh
// executor, and the last selected one for a reused executor.
TEST(RuleSyntax, UpperCaseExtensionKeepsTheCurrentSyntax) {
    // A new executor compiles x.ARB as Pascal.
    TdmScriptExecutor fresh;
    fresh.Init(-1, nullptr);
    EXPECT_FALSE(fresh.SetSyntaxFromRuleFile("x.ARB"));
    EXPECT_EQ(fresh.SyntaxType(), "PascalScript");
    EXPECT_TRUE(fresh.Compile(kPascalRule).Ok()) << fresh.LastError();
    EXPECT_FALSE(fresh.Compile(kBasicRule).Ok());

    // A reused one keeps the syntax it had last.
    TdmScriptExecutor reused;
    reused.Init(-1, nullptr);
    EXPECT_TRUE(reused.SetSyntaxFromRuleFile("x.arb"));
    EXPECT_FALSE(reused.SetSyntaxFromRuleFile("y.ARP"));
    EXPECT_EQ(reused.SyntaxType(), "BasicScript");
    EXPECT_TRUE(reused.Compile(kBasicRule).Ok()) << reused.LastError();
}

TEST(Compile, ErrorPositionAndMessage) {
    TdmScriptExecutor executor;
    executor.Init(-1, nullptr);
    const Status compiled = executor.Compile(kPascalRule);
    ASSERT_TRUE(compiled.Ok());
    EXPECT_EQ(compiled.line, 0) << "a successful compile has no position";
    EXPECT_EQ(compiled.text, "");

    const std::string rule = "begin\r\n  LogEvent('a');\r\n  foo := 1;\r\nend.\r\n";
    const Status failed = executor.Compile(rule);
    EXPECT_EQ(failed.kind, Status::Kind::CompileError);
    EXPECT_EQ(failed.line, 3);
    EXPECT_EQ(failed.character, 3);
    EXPECT_EQ(failed.text, executor.LastError());
    EXPECT_NE(executor.LastError().find("foo"), std::string::npos) << executor.LastError();
    // Located appends the position to the text in the form "<text> at Line L Char C".
    EXPECT_EQ(Status::Failure(Status::Kind::CompileError, "Undeclared identifier: 'foo'", 12, 5).Located(),
              "Undeclared identifier: 'foo' at Line 12 Char 5");

    // Compiling shows nothing: the text a front end shows names the place.
    testing::internal::CaptureStderr();
    // Compile returns the located text and writes nothing itself; the captured stderr must stay
    // empty.
    EXPECT_EQ(executor.Compile(rule).Located(), executor.LastError() + " at Line 3 Char 3");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Execute, CompileFirstThatFailsRunsNothing) {
    TdmScriptExecutor executor;
    RecordingChannel channel;
    executor.Init(-1, &channel);
    // true compiles the given rule before running it, and the run logs "pascal one" through the
    // channel.
    ASSERT_TRUE(executor.Execute(kPascalRule, "one", true).Ok());
    const Status failed = executor.Execute("begin LogEvent('x') end end.", "two", true);
    EXPECT_EQ(failed.kind, Status::Kind::CompileError);
    EXPECT_EQ(failed.line, 1);
    EXPECT_GT(failed.character, 1);
    EXPECT_EQ(channel.shown, (std::vector<std::string>{"pascal one"}));
    // Nothing compiled now: running again is an error, not a run of the old rule.
    EXPECT_EQ(executor.Execute("", "three", false).kind, Status::Kind::RuntimeError);
}

TEST(Execute, WithoutCompileFirstTheLastRuleRunsAndItsVariablesLive) {
    TdmScriptExecutor executor;
    RecordingChannel channel;
    executor.Init(-1, &channel);
    // n starts at 0 and survives between runs of the same compiled rule. "a" gives 1a, the run on
    // "b" ignores its rule text and gives 2b, and compiling again starts n afresh, so "c" gives
    // 1c.
    const std::string rule = "var n: integer;\nbegin n := n + 1; LogEvent(IntToStr(n) + line_content); end.";
    ASSERT_TRUE(executor.Execute(rule, "a", true).Ok());
    ASSERT_TRUE(executor.Execute("not looked at", "b", false).Ok());
    ASSERT_TRUE(executor.Execute(rule, "c", true).Ok());  // compiled again: afresh
    EXPECT_EQ(channel.shown, (std::vector<std::string>{"1a", "2b", "1c"}));
}

TEST(Execute, RuleThatDeclaresLineContentGetsTheLines) {
    TdmScriptExecutor executor;
    RecordingChannel channel;
    executor.Init(-1, &channel);
    // The rule's own declaration of line_content does not hide the line that the executor sets,
    // and lines of only spaces pass unchanged.
    testsupport::RunRule(executor, "PascalScript",
                       "var line_content: string;\nbegin LogEvent('[' + line_content + ']'); end.", {"   ", "x"});
    EXPECT_EQ(channel.shown, (std::vector<std::string>{"[   ]", "[x]"}));
}

TEST(Execute, RunTimeErrorsLeaveWithTheirPosition) {
    struct Case {
        const char* syntax;
        const char* rule;
        int line;
        int character;
    };
    // Split("a;b", ";") gives two parts, so index 5 fails in each syntax, or the rule raises. The
    // expected position is the failing statement's line and its first non-blank column: 3, after
    // two spaces of indent.
    const Case cases[] = {
        {"PascalScript", "var p: variant;\nbegin\n  p := Split(line_content, ';');\n  LogEvent(p[5]);\nend.", 4, 3},
        {"C++Script", "Variant p;\np = Split(line_content, \";\");\n  LogEvent(p[5]);\n", 3, 3},
        {"BasicScript", "Dim p\np = Split(line_content, \";\")\n  LogEvent p(5)\n", 3, 3},
        {"PascalScript", "begin\n  RaiseException('bad line');\nend.", 2, 3},
    };
    for (const Case& c : cases) {
        TdmScriptExecutor executor;
        RecordingChannel channel;
        executor.Init(-1, &channel);
        ASSERT_TRUE(executor.SetSyntaxType(c.syntax));
        // true compiles c.rule first, so the syntax set just above decides how it is parsed.
        const Status e = executor.Execute(c.rule, "a;b", true);
        if (e.Ok()) {
            ADD_FAILURE() << c.rule << ": no error";
        } else {
            EXPECT_EQ(e.line, c.line) << c.rule << ": " << e.text;
            EXPECT_EQ(e.character, c.character) << c.rule << ": " << e.text;
            EXPECT_EQ(e.kind, Status::Kind::RuntimeError);
        }
    }
}

TEST(Execute, AbortEndsARuleThatNeverReturns) {
    TdmScriptExecutor executor;
    executor.Init(-1, nullptr);
    // The loop has no exit of its own, so only the abort from the other thread can end Execute.
    const std::string rule = "var n: integer;\nbegin\n  while true do\n    n := n + 1;\nend.";
    ASSERT_TRUE(executor.Compile(rule).Ok());
    std::thread aborter([&] {
        // The delay lets Execute enter the endless loop before the abort is requested.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        executor.RequestAbort();
    });
    const Status e = executor.Execute(rule, "", false);
    if (e.Ok()) {
        ADD_FAILURE() << "no abort";
    } else {
        EXPECT_EQ(e.kind, Status::Kind::Aborted);
    }
    // Joined here so the thread, which captures the executor by reference, ends before the
    // executor goes out of scope.
    aborter.join();
    // Later runs stay aborted until the next Init.
    EXPECT_EQ(executor.Execute(kPascalRule, "", true).kind, Status::Kind::Aborted);
    // Init clears the aborted state, so the same rule then runs normally.
    executor.Init(-1, nullptr);
    EXPECT_TRUE(executor.Execute(kPascalRule, "", true).Ok());
}

}  // namespace
