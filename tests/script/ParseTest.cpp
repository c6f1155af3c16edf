// What the parsers decide beyond what the corpus shows: which words are keywords in which
// letter case, and how operators of each syntax group.
#include <gtest/gtest.h>

#include "CorpusRunner.h"

namespace {

struct ParseCase {
    const char* syntax;
    const char* text;
    std::vector<std::string> output;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.syntax << ": " << c.text; }

class Keywords : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Keywords, FollowTheCaseRulesOfTheirSyntax) {
    EXPECT_EQ(testsupport::RunText(GetParam().syntax, GetParam().text), GetParam().output);
}

// Keywords match in any letter case in every syntax; a word the syntax does not reserve
// is a keyword only where the grammar asks for it and a name elsewhere.
const ParseCase kKeywordCases[] = {
    {"PascalScript", "VAR x: INTEGER; BEGIN x := 2; IF x > 1 THEN LogEvent('big') ELSE LogEvent('small'); END.",
     {"big"}},
    {"PascalScript", "var x: integer; bEgIn FoR x := 1 tO 2 Do LogEvent(x); eNd.", {"1", "2"}},
    {"PascalScript", "var out, otherwise, string: integer; begin out := 1; otherwise := 2; LogEvent(out + otherwise); end.",
     {"3"}},
    {"PascalScript", "begin LogEvent(Div); end.", {"compile error: Expression expected but 'Div' found at 1:16"}},
    {"C++Script", "INT x = 2; IF (x > 1) LogEvent(\"big\"); ELSE LogEvent(\"small\");", {"big"}},
    {"C++Script", "int x = 0; While (x < 2) { x++; } RETURN;", {}},
    {"C++Script", "int x = Return;", {"compile error: Expression expected but 'Return' found at 1:9"}},
    {"C++Script", "int x = Int;", {"compile error: Expression expected but 'Int' found at 1:9"}},
    {"BasicScript", "DIM x AS INTEGER\nx = 2\nIF x > 1 THEN\nLogEvent \"big\"\nEND IF", {"big"}},
    {"BasicScript", "Dim new\nnew = 4\nLogEvent new", {"4"}},
    {"BasicScript", "LogEvent Step", {"compile error: Expression expected but 'Step' found at 1:10"}},
    {"BasicScript", "rEm all of this\nLogEvent 1", {"1"}},
};

INSTANTIATE_TEST_SUITE_P(AllSyntaxes, Keywords, ::testing::ValuesIn(kKeywordCases));

// One expression, logged: the value shows how the operators grouped.
struct OperatorCase {
    const char* syntax;
    const char* expression;
    const char* logged;  // or the compile error
};

void PrintTo(const OperatorCase& c, std::ostream* os) { *os << c.syntax << ": " << c.expression; }

class Operators : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(Operators, GroupByPrecedenceAndAssociativity) {
    const OperatorCase& c = GetParam();
    const std::string syntax = c.syntax;
    const std::string text = syntax == "PascalScript" ? "begin LogEvent(" + std::string(c.expression) + "); end."
                             : syntax == "C++Script"  ? "LogEvent(" + std::string(c.expression) + ");"
                                                      : "LogEvent " + std::string(c.expression);
    EXPECT_EQ(testsupport::RunText(c.syntax, text), std::vector<std::string>{c.logged});
}

// Each case tells its grouping from the others; all binary operators are left-associative.
const OperatorCase kOperatorCases[] = {
    {"PascalScript", "2 + 3 * 4", "14"},
    {"PascalScript", "10 - 4 - 3", "3"},
    {"PascalScript", "16 div 4 div 2", "2"},
    {"PascalScript", "1 shl 2 + 1", "5"},
    {"PascalScript", "False and True or True", "True"},
    {"PascalScript", "True xor True or True", "True"},
    {"PascalScript", "1 + 2 = 3", "True"},
    {"PascalScript", "1 < 2 = True", "True"},
    {"PascalScript", "3 in [1, 3] = True", "True"},
    {"PascalScript", "not True = False", "True"},
    {"PascalScript", "- 2 + 3", "1"},
    {"PascalScript", "2 - -3 * 2", "8"},
    {"C++Script", "2 + 3 * 4", "14"},
    {"C++Script", "10 - 4 - 3", "3"},
    {"C++Script", "20 / 4 / 5", "1"},
    {"C++Script", "7 % 4 * 2", "6"},
    {"C++Script", "1 + 2 << 1", "6"},
    {"C++Script", "1 < 2 == 2 < 3", "True"},
    {"C++Script", "4 | 6 & 3", "6"},
    {"C++Script", "5 ^ 3 & 1", "4"},
    {"C++Script", "4 | 1 ^ 5", "4"},
    {"C++Script", "false && true || true", "True"},
    {"C++Script", "~0 + 1", "0"},
    {"C++Script", "!false == true", "True"},
    {"C++Script", "1 > 2 ? 10 : 1 + 1", "2"},
    {"C++Script", "1 < 2 ? 1 > 2 ? 3 : 4 : 5", "4"},
    {"BasicScript", "2 + 3 * 4", "14"},
    {"BasicScript", "10 - 4 - 3", "3"},
    {"BasicScript", "2 ^ 3 ^ 2", "64"},
    {"BasicScript", "-2 ^ 2", "-4"},
    {"BasicScript", "2 ^ -1", "0.5"},
    {"BasicScript", "2 * -3", "-6"},
    {"BasicScript", "7 \\ 2 * 2", "1"},
    {"BasicScript", "9 Mod 5 \\ 2", "1"},
    {"BasicScript", "1 + 2 & 3", "33"},
    {"BasicScript", "Not 1 = 2", "True"},
    {"BasicScript", "Not True And False", "False"},
    {"BasicScript", "1 = 1 And 2 = 3", "False"},
    {"BasicScript", "True Or True Xor True", "False"},
    {"BasicScript", "False AndAlso True OrElse True", "True"},
    // Not stands only where a comparison may, and an exponent carries one sign at most.
    {"BasicScript", "1 = Not 2", "compile error: Expression expected but 'Not' found at 1:14"},
    {"BasicScript", "2 ^ - -1", "compile error: Expression expected but '-' found at 1:16"},
    {"BasicScript", "2 ^ +1", "compile error: Expression expected but '+' found at 1:14"},
};

INSTANTIATE_TEST_SUITE_P(AllSyntaxes, Operators, ::testing::ValuesIn(kOperatorCases));

// A long run of one operator is refused, a long expression of short runs is not.
TEST(Operators, RunsCountPerPrecedence) {
    std::string mixed = "1";
    for (int i = 0; i < 150; ++i) mixed += " * 1";
    for (int i = 0; i < 150; ++i) mixed += " + 1";
    EXPECT_EQ(testsupport::RunText("PascalScript", "begin LogEvent(" + mixed + "); end."), std::vector<std::string>{"151"});
    std::string run = "1";
    for (int i = 0; i < 250; ++i) run += " + 1";
    const std::vector<std::string> out = testsupport::RunText("PascalScript", "begin LogEvent(" + run + "); end.");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("compile error: Expression too complex", 0), 0u) << out[0];
}

}  // namespace
