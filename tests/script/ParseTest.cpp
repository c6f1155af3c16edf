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
    EXPECT_EQ(corpus::RunText(GetParam().syntax, GetParam().text), GetParam().output);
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

}  // namespace
