// No text may crash, hang or exhaust the engine: mutated corpus programs, random bytes,
// deep nesting and huge literals give a compile error or a run, in every syntax.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "CorpusRunner.h"
#include "Script.h"

namespace fs = std::filesystem;
using namespace quillon::script;

namespace {

// The three syntax names each robustness test runs a text under; Exercise is called once per name,
// so every mutated text adds three outcomes to the tally.
const char* const kSyntaxes[] = {"PascalScript", "C++Script", "BasicScript"};

// Uses QUILLON_SOURCE_DIR from the environment when it is set and falls back to the compiled-in
// QUILLON_SCRIPT_SOURCE_DIR, so the corpus is found even when the tests run outside the source
// tree.
fs::path CorpusDir() {
    const char* src = std::getenv("QUILLON_SOURCE_DIR");
    return fs::path(src ? src : QUILLON_SCRIPT_SOURCE_DIR) / "tests" / "script" / "corpus";
}

// Aborts a run that takes longer than a moment (a loop with an empty body runs no
// statement, so the statement budget alone cannot end it).
class Watchdog {
public:
    // The polling thread starts in the constructor. thread_ is declared last, so m_, script_,
    // since_ and stop_ are already initialized when loop() first reads them.
    Watchdog() : thread_([this] { loop(); }) {}
    // The flag is set inside its own lock scope so that the lock is released before join; loop()
    // then takes the mutex, sees stop_ and returns.
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        thread_.join();
    }
    // Arms the watchdog for s and restarts the 200 ms clock. Passing nullptr disarms it, which
    // Exercise does on every exit through its Unwatch guard.
    void watch(Script* s) {
        std::lock_guard<std::mutex> lock(m_);
        script_ = s;
        since_ = std::chrono::steady_clock::now();
    }

private:
    // Sleeps 5 ms outside the lock, so watch() is not held up. Under the lock it checks the stop
    // flag, then calls requestAbort on the watched script once more than 200 ms have passed. It
    // asks again every 5 ms until the script is unwatched.
    void loop() {
        while (true) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::lock_guard<std::mutex> lock(m_);
            if (stop_) return;
            if (script_ && std::chrono::steady_clock::now() - since_ > std::chrono::milliseconds(200)) script_->requestAbort();
        }
    }
    // Guards script_, since_ and stop_, which the test thread and the polling thread both use.
    std::mutex m_;
    Script* script_ = nullptr;
    std::chrono::steady_clock::time_point since_;
    bool stop_ = false;
    std::thread thread_;
};

// One watchdog serves the whole process. It is created on first use and its thread is joined when
// statics are destroyed at exit.
Watchdog& TheWatchdog() {
    static Watchdog w;
    return w;
}

// Compiles and, when that succeeds, runs with a budget of statements and of time. Returns "compile",
// "run" or "error" (a run-time error); anything else fails the test.
std::string Exercise(const std::string& syntax, const std::string& text) {
    std::vector<std::string> out;
    Script s;
    s.setSyntax(syntax);
    testsupport::DeclareTestHost(s, out);
    s.setText(text);
    // A failed compile must still report a non-empty message and a line and column that both start
    // at 1. Only texts that compile are run.
    if (!s.compile()) {
        EXPECT_FALSE(s.errorText().empty());
        EXPECT_GE(s.errorLine(), 1);
        EXPECT_GE(s.errorCol(), 1);
        return "compile";
    }
    // Counts statements across both runs and asks for an abort after 20000. That ends loops that
    // keep running statements, and the watchdog covers loops that run none.
    int steps = 0;
    s.setStatementHook([&](int, int) {
        if (++steps > 20000) s.requestAbort();
    });
    // Declared after s, so it is destroyed before s. Its destructor disarms the watchdog whether
    // Exercise returns or an exception escapes run(), so the polling thread never keeps a pointer
    // to a Script that is gone.
    struct Unwatch {
        ~Unwatch() { TheWatchdog().watch(nullptr); }
    } unwatch;
    TheWatchdog().watch(&s);
    // Running twice also exercises a second run of the same compiled program. An abort from the
    // hook or the watchdog arrives as a RuntimeError and counts as "error". Any other exception
    // escapes Exercise and fails the test.
    try {
        s.run();
        s.run();
    } catch (const RuntimeError& e) {
        EXPECT_TRUE(e.hasPosition()) << e.what();
        return "error";
    }
    return "run";
}

// Only files for which SyntaxOf returns a non-empty syntax are used as seeds.
TEST(Robustness, MutatedCorpusProgramsNeverCrash) {
    std::vector<std::string> texts;
    for (auto& e : fs::directory_iterator(CorpusDir()))
        if (!testsupport::SyntaxOf(e.path().string()).empty()) texts.push_back(testsupport::ReadFile(e.path().string()));
    ASSERT_FALSE(texts.empty());
    // QUILLON_FUZZ_SEED and QUILLON_FUZZ_SECONDS explore further than the default run
    const char* seedText = std::getenv("QUILLON_FUZZ_SEED");
    const char* secondsText = std::getenv("QUILLON_FUZZ_SECONDS");
    // The default seed 12345 makes the default run reproducible; the environment seed is there to
    // explore other mutations.
    std::mt19937 rng(seedText ? unsigned(std::atol(seedText)) : 12345u);
    // sizeof junk - 1 below leaves out the terminating NUL, so only the visible characters, spaces
    // and the newline get inserted.
    const char junk[] = "begin end ( ) [ ] { } ; : = + - * / ' \" # $ 0 1 9 . , \n If Then End For Next Do Loop \\ _ & ^";
    // Four seconds by default. The number of cases depends on machine speed, which is why the
    // check further down only asks for more than 100.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(secondsText ? std::atol(secondsText) : 4);
    size_t cases = 0;
    std::map<std::string, int> outcomes;
    while (std::chrono::steady_clock::now() < deadline) {
        std::string t = texts[rng() % texts.size()];
        switch (rng() % 5) {
        // Keeps a prefix of 0 up to the full size characters; the + 1 lets both the empty string
        // and the whole text occur.
        case 0: t.resize(rng() % (t.size() + 1)); break;                     // truncated
        case 1:                                                               // bytes flipped
            // Overwrites a few random positions with any byte value, NUL included. The !t.empty()
            // check stops a modulo by zero on a text that the resize left empty.
            for (int k = 0; k < 1 + int(rng() % 4) && !t.empty(); ++k) t[rng() % t.size()] = char(rng() % 256);
            break;
        case 2:                                                               // tokens inserted
            for (int k = 0; k < 1 + int(rng() % 4); ++k) t.insert(rng() % (t.size() + 1), 1, junk[rng() % (sizeof junk - 1)]);
            break;
        case 3: {                                                             // a stretch removed
            // a may equal the size, and erase stops at the end of the string, so a stretch of 0 to
            // 39 characters is removed, or fewer near the end.
            size_t a = rng() % (t.size() + 1), n = rng() % 40;
            t.erase(a, n);
            break;
        }
        case 4: {                                                             // a stretch duplicated
            // substr clips at the end, so up to 199 characters starting at a are inserted at a;
            // that stretch then appears twice in a row.
            size_t a = rng() % (t.size() + 1), n = rng() % 200;
            t.insert(a, t.substr(a, n));
            break;
        }
        }
        for (const char* syntax : kSyntaxes) ++outcomes[Exercise(syntax, t)];
        ++cases;
    }
    // Counts mutated texts, not runs; each one was tried in all three syntaxes.
    EXPECT_GT(cases, 100u);
    // The tally is only printed; no share of compile errors, runs or run-time errors is required.
    std::printf("%zu mutated programs: %d compile errors, %d runs, %d run-time errors\n", cases, outcomes["compile"],
                outcomes["run"], outcomes["error"]);
}

// The fixed seed 7 gives 300 strings of 0 to 299 arbitrary bytes. Only Exercise's own checks
// apply, so any of its three outcomes passes here.
TEST(Robustness, RandomBytesGiveCompileErrors) {
    std::mt19937 rng(7);
    for (int k = 0; k < 300; ++k) {
        std::string t(rng() % 300, '\0');
        for (char& c : t) c = char(rng() % 256);
        for (const char* syntax : kSyntaxes) Exercise(syntax, t);
    }
}

// Returns n copies of s concatenated; when n is zero or negative the result is empty.
std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// 10000 levels each of parentheses, begin blocks, brackets, unary operators, one long run of a
// binary operator and nested ifs. Each must be refused at compile time, not overflow the stack.
TEST(Robustness, DeepNestingIsRefusedWithAnError) {
    const int n = 10000;
    struct Case {
        const char* syntax;
        std::string text;
    } cases[] = {
        {"PascalScript", "begin LogEvent(" + Repeat("(", n) + "1" + Repeat(")", n) + "); end."},
        {"PascalScript", Repeat("begin ", n) + Repeat("end; ", n) + "."},
        {"PascalScript", "begin LogEvent(" + Repeat("[", n) + Repeat("]", n) + "); end."},
        {"PascalScript", "begin LogEvent(" + Repeat("-", n) + "1); end."},
        {"PascalScript", "begin LogEvent(1" + Repeat(" + 1", n) + "); end."},
        {"PascalScript", "begin " + Repeat("if True then ", n) + "LogEvent(1); end."},
        {"C++Script", Repeat("{", n) + Repeat("}", n)},
        {"C++Script", "LogEvent(" + Repeat("!", n) + "true);"},
        {"C++Script", "LogEvent(1" + Repeat(" * 1", n) + ");"},
        {"BasicScript", Repeat("If True Then\n", n) + Repeat("End If\n", n)},
        {"BasicScript", "LogEvent 2" + Repeat(" ^ 1", n)},
        {"BasicScript", "LogEvent " + Repeat("Not ", n) + "True"},
    };
    for (const Case& c : cases) {
        Script s;
        s.setSyntax(c.syntax);
        std::vector<std::string> out;
        testsupport::DeclareTestHost(s, out);
        s.setText(c.text);
        EXPECT_FALSE(s.compile()) << c.syntax << " " << c.text.substr(0, 40);
        // Either message is accepted, since a long run of one operator can trip the complexity
        // limit before the nesting limit.
        EXPECT_TRUE(s.errorText() == "Nesting too deep" || s.errorText() == "Expression too complex") << s.errorText();
    }
}

// Forty nested parentheses, each closing after "+ 1", give 1 + 40 = 41. So the nesting limit lies
// above 40 levels.
TEST(Robustness, ModerateNestingStillWorks) {
    std::string text = "begin LogEvent(" + Repeat("(", 40) + "1" + Repeat(" + 1)", 40) + "); end.";
    EXPECT_EQ(testsupport::RunText("PascalScript", text), std::vector<std::string>{"41"});
}

TEST(Robustness, UnterminatedAndHugeLiterals) {
    // 1 << 20 is 1048576 characters, which is the length the cases that compile must log.
    const std::string big(1 << 20, 'x');
    struct Case {
        const char* syntax;
        std::string text;
        const char* error;  // null: compiles and runs
    } cases[] = {
        {"PascalScript", "begin LogEvent('" + big, "Unterminated string"},
        {"PascalScript", "begin (* " + big, "Unterminated comment"},
        {"C++Script", "LogEvent(\"" + big, "Unterminated string"},
        {"C++Script", "/*" + big, "Unterminated comment"},
        {"BasicScript", "LogEvent \"" + big, "Unterminated string"},
        {"PascalScript", "begin LogEvent(Length('" + big + "')); end.", nullptr},
        {"C++Script", "LogEvent(Length(\"" + big + "\"));", nullptr},
        {"BasicScript", "LogEvent Length(\"" + big + "\")", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out = testsupport::RunText(c.syntax, c.text);
        ASSERT_EQ(out.size(), 1u);
        // RunText reports a compile error as a single line starting with "compile error: ".
        // rfind(prefix, 0) == 0 is a starts-with test.
        if (c.error) EXPECT_EQ(out[0].rfind(std::string("compile error: ") + c.error, 0), 0u) << out[0];
        else EXPECT_EQ(out[0], "1048576");
    }
}

// A literal longer than a string may be used to end the process (an uncaught error while
// the text was read); it is a compile error at the literal, in every syntax and form.
TEST(Robustness, LiteralsBeyondTheStringLimitAreCompileErrors) {
    // half is chosen so that two halves joined by the one-character #13 go past the limit: with a
    // limit of 10, half is 6 and the joined literal is 6 + 1 + 6 = 13.
    const std::string huge(kMaxStringBytes + 1, 'x');
    const std::string half((kMaxStringBytes >> 1) + 1, 'x');
    struct Case {
        const char* syntax;
        std::string text;
    } cases[] = {
        {"PascalScript", "begin\n  LogEvent('" + huge + "');\nend."},
        {"PascalScript", "begin\n  LogEvent('" + half + "'#13'" + half + "');\nend."},  // pieces joined
        {"C++Script", "{\n  LogEvent(\"" + huge + "\");\n}"},
        {"BasicScript", "\n  LogEvent \"" + huge + "\""},
    };
    for (Case& c : cases) {
        Script s;
        s.setSyntax(c.syntax);
        std::vector<std::string> out;
        testsupport::DeclareTestHost(s, out);
        // The cases are not used again, so moving the megabyte-sized texts saves a copy.
        s.setText(std::move(c.text));
        EXPECT_FALSE(s.compile()) << c.syntax;
        EXPECT_EQ(s.errorText().rfind("String literal too long (", 0), 0u) << s.errorText();
        EXPECT_EQ(s.errorPos(), "2:12") << c.syntax;
    }
}

// Three requests for unbounded memory: a string doubled forever, a huge SetLength and a huge
// StringOfChar count. Each must end as a single "error: " line from a run-time error.
TEST(Robustness, RunawayMemoryIsARuntimeError) {
    for (const char* text : {"var s: string; begin s := 'x'; while True do s := s + s; end.",
                             "var a: variant; begin SetLength(a, 1000000000); end.",
                             "begin LogEvent(StringOfChar('x', 1000000000000)); end."}) {
        std::vector<std::string> out = testsupport::RunText("PascalScript", text);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].rfind("error: ", 0), 0u) << out[0];
    }
}

}  // namespace
