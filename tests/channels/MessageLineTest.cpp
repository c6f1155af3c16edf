// How a message becomes one monitor line, and how much of a data line it echoes.
#include <gtest/gtest.h>

#include <string>

#include "MessageLine.h"

using namespace quillon;

TEST(MessageLine, ControlBytesAndBackslashesAreWrittenOut) {
    struct Case {
        std::string message, line;
    } cases[] = {
        {"plain \"text\" µ€", "plain \"text\" µ€"},
        {"a\nb", "a\\nb"},
        {"a\\nb", "a\\\\nb"},  // the two characters \n print apart from a line feed
        {"cr\rlf\n", "cr\\rlf\\n"},
        {"\x1b[2J", "\\x1B[2J"},  // ESC would drive the terminal
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"tab\tdel\x7f", "tab\\x09del\\x7F"},
        {"\\", "\\\\"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(OneLine(c.message), c.line) << c.line;
    EXPECT_NE(OneLine("file\n.txt"), OneLine("file\\n.txt"));
}

TEST(MessageLine, ALongLineIsEchoedByItsFirstThousandCharacters) {
    EXPECT_EQ(EchoedLine(std::string(1000, 'x')), std::string(1000, 'x'));
    EXPECT_EQ(EchoedLine(std::string(1001, 'x')), std::string(1000, 'x') + "\xE2\x80\xA6 (1001 bytes)");
    // Characters, not bytes: 1000 two-byte characters fit whole; the 1001st is not cut.
    std::string mu;
    for (int i = 0; i < 1000; ++i) mu += "\xC2\xB5";
    EXPECT_EQ(EchoedLine(mu), mu);
    EXPECT_EQ(EchoedLine(mu + "\xC2\xB5"), mu + "\xE2\x80\xA6 (2002 bytes)");
    const std::string huge(3 << 20, 'y');
    EXPECT_EQ(EchoedLine(huge).size(), 1000 + 3 + std::string(" (3145728 bytes)").size());
}
