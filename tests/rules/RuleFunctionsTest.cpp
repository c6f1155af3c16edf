// The rule functions, directly and as rules call them.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "RulesKit.h"
#include "RuleFunctions.h"
#include "ScriptLibrary.h"

using quillon::script::Value;
using testsupport::RecordingChannel;
using testsupport::RunRule;
using namespace quillon;

namespace {

struct ParseCase {
    const char* input;
    bool ok;
    double expected;
};

// Each row is traced by the parser as number, then an optional prefix, then an optional unit. For
// example, "1.5e3k" gives 1.5e3 × 1e3 = 1.5e6, "10ms" gives 10 × 0.001 = 0.01, and "-50dBm" gives
// -50 × 0.001 = -0.05 because "dB" is the unit and "m" the prefix.
TEST(ParseToFloat, UnitsPrefixesAndExponents) {
    const ParseCase cases[] = {
        {"2.4GHz", true, 2.4e9},
        {"3kHz", true, 3000},
        {"10ms", true, 0.01},
        {"5mV", true, 0.005},
        {"1.5e3k", true, 1.5e6},
        {"-50dbm", true, -50},
        {"12 V", true, 12},
        // "dB" is taken before "dBm"/"dBc" can match: the m and c left over are prefixes.
        {"-50dBm", true, -0.05},
        {"-30dBc", true, -0.3},
        {"2.4 GHz", true, 2.4e9},
        {"  \t7.5 s\r\n", true, 7.5},
        {"1E-03", true, 0.001},
        {"1e+6", true, 1e6},
        {"+.5", true, 0.5},
        {"42", true, 42},
        {"3uA", false, 0},  // A is no unit: "3uA" is not a number
        {"1.2nF", false, 0},
        {"100n", true, 100e-9},
        {"7c", true, 0.07},
        {"", false, 0},
        {"   ", false, 0},
        {"abc", false, 0},
        {"1e", false, 0},  // e is no prefix and no digits follow it
        {"1,5", false, 0},  // the decimal separator is "."
        {"0x10", false, 0},
        {"1e400", false, 0},  // beyond a double
        {"1e99999999999", false, 0},
        {"V", false, 0},
        {"5VV", false, 0},  // only the last V is a unit
    };
    for (const ParseCase& c : cases) {
        // The -1 would only show through if a call reported success without writing the value; on
        // failure the value is not checked at all.
        double value = -1;
        // The input is streamed inside quotes so that failing rows with blanks or empty text can
        // still be told apart.
        EXPECT_EQ(ParseMeasurement(c.input, value), c.ok) << '"' << c.input << '"';
        if (c.ok) {
            // EXPECT_EQ compares doubles exactly, so each expected value must be what the parser
            // computes bit for bit, not merely close to it.
            EXPECT_EQ(value, c.expected) << '"' << c.input << '"';
        }
    }
}

TEST(ParseToFloat, ShowsTheUntrimmedTextAndReturnsZeroOnFailure) {
    TdmScriptExecutor executor;
    RecordingChannel channel;
    executor.Init(-1, &channel);
    // The first call fails and yields 0; the second shows that FloatToStr prints 2.4e9 in full
    // digits, as "2400000000".
    RunRule(executor, "PascalScript",
            "begin LogEvent(FloatToStr(ParseToFloat(' 1e'))); LogEvent(FloatToStr(ParseToFloat('2.4GHz'))); end.",
            {"x"});
    const std::string boxes = channel.Alerts();
    // The alert keeps the leading blank of ' 1e', so the text is reported before any trimming.
    EXPECT_NE(boxes.find("Parsing string ' 1e' to float error!"), std::string::npos) << boxes;
    // No monitor message of its own.
    EXPECT_EQ(channel.shown, (std::vector<std::string>{"0", "2400000000"}));
}

// Items turns a script array into its item texts, and also checks that it is an array starting at
// index 0. EXPECT rather than ASSERT lets the caller still compare the parts when a check fails.
std::vector<std::string> Items(const Value& array) {
    std::vector<std::string> out;
    EXPECT_TRUE(array.isArray());
    EXPECT_EQ(array.low(), 0);
    for (const Value& v : array.rawArray().items) out.push_back(v.toString());
    return out;
}

TEST(Split, PartsBetweenSeparators) {
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> parts;
    };
    // Splitting is case-sensitive ("X" does not split), an empty separator keeps the text whole,
    // and empty text gives one empty part. Matches are taken left to right without overlap: ":::"
    // with "::" splits at index 0, leaving "" and ":".
    const Case cases[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {"a;b;", ";", {"a", "b", ""}},
        {"abc", "", {"abc"}},
        {"abc", ";", {"abc"}},
        {"", ",", {""}},
        {"aXbxc", "x", {"aXb", "c"}},
        {"a::b", "::", {"a", "b"}},
        {":::", "::", {"", ":"}},
        {"2026-12-11 10:00:00;CH01", ";", {"2026-12-11 10:00:00", "CH01"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Items(SplitText(c.text, c.separator)), c.parts) << c.text;
}

TEST(Split, SeparatorDefaultsToComma) {
    TdmScriptExecutor executor;
    RecordingChannel channel;
    executor.Init(-1, &channel);
    // Split with one argument splits "x,y,z" at commas into 3 parts; p[2] is "z", so the single
    // shown line is "3z".
    RunRule(executor, "PascalScript",
            "var p: variant; begin p := Split(line_content); LogEvent(IntToStr(Length(p)) + p[2]); end.",
            {"x,y,z"});
    EXPECT_EQ(channel.shown, (std::vector<std::string>{"3z"}));
}

TEST(MathFunctions, Log10AndPower) {
    TdmScriptExecutor executor;
    RecordingChannel channel;
    executor.Init(-1, &channel);
    RunRule(executor, "PascalScript",
            "begin LogEvent(FloatToStr(Power(2, 10))); LogEvent(FloatToStr(Log10(1000)));"
            " LogEvent(FloatToStr(Power(10, -2))); end.",
            {"x"});
    EXPECT_EQ(channel.shown, (std::vector<std::string>{"1024", "3", "0.01"}));

    // Results without a number are run-time errors rather than texts like "NAN".
    for (const char* call : {"Log10(0)", "Log10(-1)", "Power(-8, 0.5)", "Power(10, 400)"}) {
        const std::string rule = std::string("var x: double;\nbegin\n  x := ") + call + ";\nend.";
        // ASSERT stops the test here, so a compile failure is never mistaken for the expected
        // run-time failure.
        ASSERT_TRUE(executor.Compile(rule).Ok()) << executor.LastError();
        const Status e = executor.Execute(rule, "", false);
        if (e.Ok()) {
            ADD_FAILURE() << call << " did not fail";
        } else {
            EXPECT_EQ(e.line, 3) << call;
        }
    }
}

// SaveResult without a repository: the rows and the messages it gives.
class SaveResultTally : public testing::Test {
protected:
    void SetUp() override { executor.Init(-1, &channel); }
    std::string Run(const std::string& statements) {
        const std::string rule = "var a, b: variant;\nbegin\n" + statements + "\nend.";
        RunRule(executor, "PascalScript", rule, {"x"});
        return channel.Alerts();
    }
    TdmScriptExecutor executor;
    RecordingChannel channel;
};

TEST_F(SaveResultTally, DifferentCountsAreRefusedWithMessageAndBox) {
    const std::string boxes = Run("if not SaveResult('NO_SUCH_TABLE', ['A', 'B'], [1]) then LogEvent('false');");
    const std::string message = "The counts of field names [A,B] and field values [1] must tally!";
    // The refusal message is shown before the rule's own "false", and it also appears as an alert.
    EXPECT_EQ(channel.shown, (std::vector<std::string>{message, "false"}));
    EXPECT_NE(boxes.find(message), std::string::npos) << boxes;
}

TEST_F(SaveResultTally, EqualLengthsWithDifferentLowBoundsAreRefused) {
    Run("a := VarArrayCreate([0, 2], varVariant); b := VarArrayCreate([1, 3], varVariant);\n"
        "a[0] := 'X'; a[1] := 'Y'; a[2] := 'Z'; b[1] := 1; b[2] := 2.5; b[3] := True;\n"
        "if not SaveResult('T', a, b) then LogEvent('false');");
    // Both arrays hold three items, but their bounds are 0..2 and 1..3, so they are refused all
    // the same. The values are listed as texts: 1, 2.5 and True.
    EXPECT_EQ(channel.shown,
              (std::vector<std::string>{"The counts of field names [X,Y,Z] and field values [1,2.5,True] must tally!",
                                        "false"}));
}

// Without a repository, any table name is accepted, as are arrays with equal bounds (here 1..2,
// never assigned) and two empty arrays.
TEST_F(SaveResultTally, NoRepositoryTakesAnyTableAndMatchingBounds) {
    Run("a := VarArrayCreate([1, 2], varVariant); b := VarArrayCreate([1, 2], varVariant);\n"
        "if SaveResult('NO_SUCH_TABLE', ['A'], [1]) and SaveResult('T', a, b) and SaveResult('T', [], [])"
        " then LogEvent('true');");
    EXPECT_EQ(channel.shown, (std::vector<std::string>{"true"}));
}

TEST_F(SaveResultTally, ArgumentsThatAreNoArraysOfTextsAreRunTimeErrors) {
    const char* calls[] = {"SaveResult('T', 'A', [1])", "SaveResult('T', ['A'], 1)",
                           "SaveResult('T', ['A', 'B'], [1, [2]])"};
    for (const char* call : calls) {
        const std::string rule = std::string("begin\n  ") + call + ";\nend.";
        ASSERT_TRUE(executor.Compile(rule).Ok()) << executor.LastError();
        const Status e = executor.Execute(rule, "", false);
        if (e.Ok()) {
            ADD_FAILURE() << call << " did not fail";
        } else {
            EXPECT_EQ(e.line, 2) << call;
        }
    }
}

TEST(LogEvent, QueuedAndShownThroughTheChannel) {
    TdmScriptExecutor executor;
    RecordingChannel channel;
    executor.Init(-1, &channel);
    RunRule(executor, "PascalScript", "begin LogEvent('one ' + line_content); LogEvent('two'); end.", {"a"});
    EXPECT_EQ(channel.shown, (std::vector<std::string>{"one a", "two"}));
    // One flush per LogEvent: two messages give two flushes.
    EXPECT_EQ(channel.flushes, 2);  // each message is shown before the rule goes on

    // After a stop request the flush is skipped by the channel and the texts stay queued.
    channel.stop = true;
    // The expected queue shows the rule of the previous run applied to the line "b". It holds only
    // these two texts, since the first run's texts were flushed.
    executor.Execute("", "b", false);
    EXPECT_EQ(channel.queued, (std::vector<std::string>{"one b", "two"}));
}

TEST(LogEvent, WithoutChannelNothingHappens) {
    TdmScriptExecutor executor;
    // With a null channel there is no assertion; the test passes as long as neither the rule nor
    // AddEvent crashes or throws.
    executor.Init(-1, nullptr);
    RunRule(executor, "PascalScript", "begin LogEvent('lost'); end.", {"a"});
    executor.AddEvent("also lost");  // must simply return
}

TEST(Dialogs, TheProgramsVersionsHideTheEnginesOwn) {
    TdmScriptExecutor executor;
    RecordingChannel channel;
    executor.Init(-1, &channel);
    // Empty captured output shows the engine's own ShowMessage was not reached; the text went to
    // the channel's boxes instead.
    testing::internal::CaptureStdout();  // where the engine's own ShowMessage would write
    RunRule(executor, "PascalScript",
            "begin ShowMessage('hello'); LogEvent(IntToStr(MessageDlg('ask', mtWarning, [mbOk, mbCancel])));"
            " LogEvent(IntToStr(mtConfirmation) + ' ' + IntToStr(mbIgnore)); end.",
            {"a"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(channel.boxes, (std::vector<std::string>{"hello"}));
    // MessageDlg answered 0 through the recording channel; the second line holds the constants'
    // values as the executor defines them.
    EXPECT_EQ(channel.shown, (std::vector<std::string>{"0", "4 128"}));
}

// The executor declares every function of the table, and each is called by its own name
// in every syntax (letter case ignored, as identifiers are).
TEST(RuleFunctionTable, EveryFunctionIsDeclaredAndReachedInEverySyntax) {
    // The table has exactly nine entries, so adding a function means updating this count and the
    // three rules below.
    ASSERT_EQ(RuleFunctions().size(), 9u);
    for (const RuleFunction& f : RuleFunctions()) {
        // The lookup must return this very entry, so two entries sharing a name would fail here.
        EXPECT_EQ(FindRuleFunction(f.name), &f);
        EXPECT_NE(std::string(f.declaration).find(std::string(f.name) + "("), std::string::npos) << f.name;
    }
    EXPECT_EQ(FindRuleFunction("SAVERESULT"), FindRuleFunction("saveresult"));
    // Lookup matches whole names only; a prefix such as "Save" finds nothing.
    EXPECT_EQ(FindRuleFunction("Save"), nullptr);

    RecordingChannel channel;
    TdmScriptExecutor executor;
    executor.Init(-1, &channel);
    const std::pair<const char*, const char*> rules[] = {
        {"PascalScript",
         "var a: Variant; begin a := SPLIT('x;y', ';'); LogEvent(a[1]); LogEvent(FloatToStr(power(2, 3) + Log10(100))); "
         "LogEvent(FloatToStr(ParseToFloat('2k'))); Wait(0); "
         "if SaveResult('T', ['A'], ['1']) then LogEvent(IntToStr(MessageDlg('m', mtError, [mbOk]))); end."},
        {"C++Script", "Variant a = Split(\"x;y\", \";\"); LogEvent(a[1]); LogEvent(FloatToStr(Power(2, 3) + Log10(100)));"
                      " LogEvent(FloatToStr(ParseToFloat(\"2k\"))); Wait(0);"
                      " if (SaveResult(\"T\", [\"A\"], [\"1\"])) LogEvent(IntToStr(MessageDlg(\"m\", mtError, [mbOk])));"},
        {"BasicScript", "Dim a\na = Split(\"x;y\", \";\")\nLogEvent a(1)\nLogEvent FloatToStr(Power(2, 3) + Log10(100))\n"
                        "LogEvent FloatToStr(ParseToFloat(\"2k\"))\nWait 0\n"
                        "If SaveResult(\"T\", [\"A\"], [\"1\"]) Then LogEvent IntToStr(MessageDlg(\"m\", mtError, [mbOk]))\n"},
    };
    for (const auto& [syntax, rule] : rules) {
        // The executor is reused across the three syntaxes, so clearing keeps each syntax's output
        // checked on its own.
        channel.shown.clear();
        RunRule(executor, syntax, rule, {"line"});
        // a[1] of the zero-based split is "y". Power(2, 3) + Log10(100) is 8 + 2 = 10, and "2k" is
        // 2000. SaveResult succeeds without a repository, so MessageDlg's 0 is shown.
        EXPECT_EQ(channel.shown, (std::vector<std::string>{"y", "10", "2000", "0"})) << syntax;
    }
    // CallMethod reaches the functions without a rule, with the name in capitals: 2 to the 10th is
    // 1024.
    std::vector<Value> args{Value(2.0), Value(10.0)};
    EXPECT_EQ(executor.CallMethod("POWER", args).toDouble(), 1024.0);
    EXPECT_THROW(executor.CallMethod("NOSUCH", args), quillon::script::RuntimeError);
    std::vector<Value> one{Value(2.0)};
    // A known function with too few arguments throws just as an unknown name does.
    EXPECT_THROW(executor.CallMethod("POWER", one), quillon::script::RuntimeError);
}

TEST(Wait, EndsEarlyOnStopAndAbort) {
    TdmScriptExecutor executor;
    RecordingChannel channel;
    executor.Init(-1, &channel);
    // The pause is far longer than the test may take, so only a stop or an abort can end it in
    // time.
    const std::string rule = "begin Wait(600000); LogEvent('after'); end.";
    ASSERT_TRUE(executor.Compile(rule).Ok());

    // A stop request ends the pause; the rule goes on.
    std::thread stopper([&] {
        // The delay lets Execute enter the pause before the stop request arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        channel.stop = true;
    });
    executor.Execute(rule, "", false);
    stopper.join();
    // "after" stays queued because, with stop set, the channel skips the flush; it still shows
    // that the rule went on past Wait.
    EXPECT_EQ(channel.queued, (std::vector<std::string>{"after"}));

    // An abort ends the pause and the run.
    channel.stop = false;
    // Clearing stop ensures that in the second run only the abort can end the pause.
    channel.queued.clear();
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        executor.RequestAbort();
    });
    const Status e = executor.Execute(rule, "", false);
    if (e.Ok()) {
        ADD_FAILURE() << "the abort did not end the run";
    } else {
        EXPECT_EQ(e.kind, Status::Kind::Aborted);
        EXPECT_EQ(e.line, 1);
    }
    aborter.join();
    // Nothing was queued because the abort ended the run before LogEvent('after') was reached.
    EXPECT_TRUE(channel.queued.empty());
}

}  // namespace
