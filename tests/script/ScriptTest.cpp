// The host's side of the engine: declarations, variables, runs, the hook, aborting,
// the catalogue and sharing the global unit between threads.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CorpusRunner.h"
#include "Script.h"

namespace {

using namespace quillon::script;

// A Script in the given syntax with the test host declared; lines it logs are appended to out.
// compile() asserts success and reports the message and position, but the ASSERT only leaves
// compile(), not the test.
struct Host {
    Script s;
    std::vector<std::string> out;
    explicit Host(const char* syntax = "PascalScript") {
        s.setSyntax(syntax);
        testsupport::DeclareTestHost(s, out);
    }
    void compile(const std::string& text) {
        s.setText(text);
        ASSERT_TRUE(s.compile()) << s.errorText() << " at " << s.errorPos();
    }
};

// The default is PascalScript and names match exactly, letter case included. A refused name leaves
// the earlier syntax in place.
TEST(Script, SyntaxIsChosenByExactName) {
    Script s;
    EXPECT_EQ(s.syntax(), "PascalScript");
    EXPECT_TRUE(s.setSyntax("BasicScript"));
    EXPECT_FALSE(s.setSyntax("basicscript"));
    EXPECT_FALSE(s.setSyntax("Basic"));
    EXPECT_EQ(s.syntax(), "BasicScript");
}

// The callback gets the name in capitals and both arguments, the default 'none' included, so
// a.size() is 2. The value assigned to a[0] is written back into the var argument: 21 * 2 = 42.
TEST(Script, HostFunctionGetsCapitalNameDefaultsAndWritesBackVarParameters) {
    Host h;
    std::vector<std::string> calls;
    h.s.declareFunction("procedure Twice(var x: integer; const label: string = 'none')",
                        [&](const std::string& name, std::vector<Value>& a) {
                            calls.push_back(name + " " + std::to_string(a.size()) + " " + a[1].toString());
                            a[0] = Value(a[0].toInt() * 2);
                            return Value();
                        });
    h.compile("var n: integer; begin n := 21; Twice(n); LogEvent(n); end.");
    h.s.run();
    EXPECT_EQ(h.out, std::vector<std::string>{"42"});
    EXPECT_EQ(calls, std::vector<std::string>{"TWICE 2 none"});
}

// In every syntax the call resolves to the test host's ShowMessage, whose logged line is expected,
// not to the standard routine.
TEST(Script, DeclaredFunctionsHideStandardOnesInEverySyntax) {
    for (auto [syntax, text] : {std::pair{"PascalScript", "begin ShowMessage('hi'); end."},
                                std::pair{"C++Script", "ShowMessage(\"hi\");"},
                                std::pair{"BasicScript", "ShowMessage \"hi\""}}) {
        Host h(syntax);
        h.compile(text);
        h.s.run();
        EXPECT_EQ(h.out, std::vector<std::string>{"SHOWMESSAGE: hi"}) << syntax;
    }
}

// A declaration without a name, an unknown parameter type and an enum with an empty member are
// refused; the optional string receives the message. Spaces around enum members are allowed.
TEST(Script, BadDeclarationsAreRefused) {
    Script s;
    std::string err;
    EXPECT_FALSE(s.declareFunction("function (x: integer): integer", [](auto&, auto&) { return Value(); }, {}, {}, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(s.declareFunction("function F(x: TNoSuchType): integer", [](auto&, auto&) { return Value(); }));
    EXPECT_FALSE(s.declareEnum("TE", "a, , b", &err));
    EXPECT_TRUE(s.declareEnum("TE", " a , b "));
}

// "limit" is added with type Integer, so the text "5" becomes 5 and limit + 1 logs 6. Lookups
// ignore letter case. The pointer from findVariable stays usable until the run. "Mine" takes its
// string type, so 7 becomes "7" and joins with "x" to give "7x". Unknown names give nullptr.
TEST(Script, VariablesAreSetByNameAddedWithTypeAndResolvedOnce) {
    Host h;
    h.s.setVariable("limit", Value("5"), "Integer");
    h.compile("var mine: string; begin LogEvent(limit + 1); LogEvent(mine + line_content); end.");
    Value* line = h.s.findVariable("LINE_CONTENT");
    ASSERT_NE(line, nullptr);
    h.s.setVariable("Mine", Value(7));  // a program-level variable of the rule: converted to its type
    *line = Value("x");
    h.s.run();
    EXPECT_EQ(h.out, (std::vector<std::string>{"6", "7x"}));
    EXPECT_EQ(h.s.findVariable("nothing"), nullptr);
}

// The initializer runs at compile time, not at each run, so n goes 1→2→4 over two runs and a
// recompile starts it at 1 again. clear() also drops the host's declarations, so LogEvent becomes
// undeclared, and running after a failed compile throws.
TEST(Script, ClearForgetsDeclarationsAndCompileStartsVariablesAfresh) {
    Host h;
    h.compile("var n: integer = 1; begin n := n * 2; LogEvent(n); end.");
    h.s.run();
    h.s.run();
    ASSERT_TRUE(h.s.compile());
    h.s.run();
    EXPECT_EQ(h.out, (std::vector<std::string>{"2", "4", "2"}));
    h.s.clear();
    h.s.setText("begin LogEvent('x'); end.");
    EXPECT_FALSE(h.s.compile());
    EXPECT_EQ(h.s.errorText(), "Undeclared identifier: 'LogEvent'");
    EXPECT_THROW(h.s.run(), RuntimeError);
}

// Seed is called once, during compile, and base starts each run from the value the last run left:
// 11 becomes 12, then 13.
TEST(Script, ProgramLevelInitialValuesAreComputedAtCompile) {
    Host h("C++Script");
    int calls = 0;
    h.s.declareFunction("function Seed: integer", [&](auto&, auto&) { return Value(++calls * 10); });
    h.compile("int base = Seed() + 1;\nbase++;\nLogEvent(base);");
    EXPECT_EQ(calls, 1);
    h.s.run();
    h.s.run();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(h.out, (std::vector<std::string>{"12", "13"}));
}

// The hook gets the line and column of each statement before it runs: the for statement once, and
// its body once per iteration. A RuntimeError thrown by the hook ends run() and carries the
// position of that statement.
TEST(Script, HookSeesEveryStatementAndMayEndTheRun) {
    Host h;
    h.compile("var i: integer;\nbegin\n  for i := 1 to 2 do\n    LogEvent(i);\nend.");
    std::vector<std::string> seen;
    h.s.setStatementHook([&](int line, int col) { seen.push_back(std::to_string(line) + ":" + std::to_string(col)); });
    h.s.run();
    EXPECT_EQ(seen, (std::vector<std::string>{"3:3", "4:5", "4:5"}));
    h.s.setStatementHook([](int line, int) {
        if (line == 4) throw RuntimeError("budget spent");
    });
    try {
        h.s.run();
        FAIL() << "the hook's error must end the run";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(), "budget spent");
        EXPECT_EQ(e.position(), "4:5");
    }
}

// One loop has an empty body, and one sleeps inside a try/except. The abort must end the Sleep
// early and pass through the except block, so nothing is logged. The abort flag stays set until
// clearAbort, so a further run also throws.
TEST(Script, AbortFromAnotherThreadEndsEndlessLoopsAndWaitsUncatchably) {
    for (const char* text : {"begin\n  while True do ;\nend.",
                             "begin\n  while True do\n    try\n      Sleep(100000);\n    except\n      LogEvent('swallowed');\n    end;\nend."}) {
        Host h;
        h.compile(text);
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            h.s.requestAbort();
        });
        auto start = std::chrono::steady_clock::now();
        try {
            h.s.run();
            ADD_FAILURE() << "run must end with an error";
        } catch (const RuntimeError& e) {
            EXPECT_TRUE(e.aborted());
            EXPECT_STREQ(e.what(), "Script aborted");
            EXPECT_TRUE(e.hasPosition());
        }
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_TRUE(h.out.empty());
        EXPECT_THROW(h.s.run(), RuntimeError);  // stays set
        h.s.clearAbort();
    }
}

// Initializers run inside compile(): an abort ends them (compile() fails), and a host
// function only a run may call is a compile error at the statement that calls it.
TEST(Script, InitializersObeyAbortAndRefuseRunOnlyFunctions) {
    // setRunOnly ignores letter case and refuses names that are not declared. When F is called
    // from the initializer, compile fails at F's call to Effect and Effect is never run. The main
    // block may call it.
    Host h;
    int effects = 0;
    ASSERT_TRUE(h.s.declareFunction("procedure Effect(x: integer)", [&](const std::string&, std::vector<Value>&) {
        ++effects;
        return Value();
    }));
    EXPECT_TRUE(h.s.setRunOnly("effect"));
    EXPECT_FALSE(h.s.setRunOnly("NoSuchFunction"));
    h.s.setText("function F: integer;\nbegin\n  Effect(1);\n  Result := 2;\nend;\nvar n: integer = F;\nbegin\nend.");
    EXPECT_FALSE(h.s.compile());
    EXPECT_EQ(h.s.errorPos(), "3:3");
    EXPECT_EQ(h.s.errorText().rfind("Effect cannot be called from an initializer", 0), 0u) << h.s.errorText();
    EXPECT_EQ(effects, 0);
    h.compile("var n: integer = 2;\nbegin\n  Effect(n);\nend.");
    h.s.run();
    EXPECT_EQ(effects, 1);

    // An initializer stuck in an endless loop is ended by an abort from another thread, and
    // compile() fails. clearAbort is needed because the flag stays set.
    h.s.setText("function F: integer;\nbegin\n  while True do begin end;\nend;\nvar n: integer = F;\nbegin\nend.");
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        h.s.requestAbort();
    });
    EXPECT_FALSE(h.s.compile());
    stopper.join();
    EXPECT_EQ(h.s.errorText(), "Script aborted");
    h.s.clearAbort();
}

// The thread gets a 1 MiB stack. Endless recursion must hit the engine's call-depth limit,
// reported at the recursive statement, before the native stack runs out. The lambda captures
// nothing, so it converts to the function pointer that pthread_create needs.
TEST(Script, RunawayRecursionOnASmallThreadStackIsAnError) {
    // Worker threads may have small stacks: the call limits must hold before the stack ends.
    struct Job {
        std::string result;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1024 * 1024);
    pthread_t t;
    auto body = [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        std::vector<std::string> out =
            testsupport::RunText("PascalScript", "function r(n: integer): integer;\nbegin\n  Result := r(n + 1) + 1;\nend;\nbegin\n  r(0);\nend.");
        j->result = out.empty() ? "" : out.back();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, body, &job), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.result, "error: Stack overflow: routine calls nested too deep at 3:3");
}

// Entries carry a name, category, declaration text and kind. The catalogue holds standard routines
// with their defaults, constants with their values, and the host's variables. ShowMessage appears
// once, as the host's, and each listed category has at least one entry.
TEST(Script, CatalogueListsStandardAndHostEntries) {
    Host h;
    std::vector<CatalogueEntry> cat = h.s.catalogue();
    auto find = [&](const std::string& name) -> const CatalogueEntry* {
        for (auto& e : cat)
            if (e.name == name) return &e;
        return nullptr;
    };
    const CatalogueEntry* i2s = find("IntToStr");
    ASSERT_NE(i2s, nullptr);
    EXPECT_EQ(i2s->category, "Conversion");
    EXPECT_EQ(i2s->declaration, "function IntToStr(i: Int64): string");
    const CatalogueEntry* split = find("Split");
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->declaration, "function Split(const str: string; const separator: string = ','): Variant");
    ASSERT_NE(find("mbOk"), nullptr);
    EXPECT_EQ(find("mbOk")->declaration, "mbOk = 2");
    ASSERT_NE(find("line_content"), nullptr);
    EXPECT_EQ(find("line_content")->kind, "variable");
    int showMessages = 0;
    for (auto& e : cat) showMessages += e.name == "ShowMessage";
    EXPECT_EQ(showMessages, 1);  // the host's; the standard one is hidden
    for (const char* category : {"Conversion", "Strings", "Math", "Date and time", "Arrays", "Other"})
        EXPECT_TRUE(std::any_of(cat.begin(), cat.end(), [&](auto& e) { return e.category == category; })) << category;
}

// The expected lines are computed once on this thread. Four threads then each run the same text 50
// times with their own Script, and any run whose output differs counts as a mismatch.
TEST(Script, ManyThreadsShareTheGlobalUnit) {
    const std::string text = testsupport::ReadFile(std::string(std::getenv("QUILLON_SOURCE_DIR") ? std::getenv("QUILLON_SOURCE_DIR")
                                                                                             : QUILLON_SCRIPT_SOURCE_DIR) +
                                              "/tests/script/corpus/strings.arp");
    std::vector<std::string> expected = testsupport::RunText("PascalScript", text);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k)
                if (testsupport::RunText("PascalScript", text) != expected) ++mismatches;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
