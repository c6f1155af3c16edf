/*
 * Tests how ParseCommandLine picks a run mode from argv and hands on the chosen tool with its
 * arguments or the --send text, using a two-entry tool table whose handlers do nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CommandLine.h"

using namespace quillon;

namespace {

int Noop(const QStringList&) { return 0; }

// Each entry gives the option, its argument label for the usage text, the exact argument count, a
// description and the handler.
const std::vector<CommandLineTool> kTools = {
    {"--check-rule", "FILE", 1, "checks a rule", &Noop},
    {"--dry-run", "RULE INPUT", 2, "runs a rule", &Noop},
};

// args is a copy, so prepending the program name as argv[0] leaves the caller's list alone.
CommandLine Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "quillon");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), kTools);
}

// Options match only as written; --send takes exactly one argument, an empty one included, each
// tool exactly its count, and a refused line must carry an error text.
TEST(CommandLine, SelectsTheRunOrRefusesTheLine) {
    using Mode = CommandLine::Mode;
    const struct {
        std::vector<const char*> args;
        Mode mode;
    } cases[] = {
        {{}, Mode::Window},
        {{"--headless"}, Mode::Headless},
        {{"--send", "Exit"}, Mode::Send},
        {{"--send", ""}, Mode::Send},
        {{"--help"}, Mode::Help},
        {{"--check-rule", "a.arp"}, Mode::Tool},
        {{"--dry-run", "a.arp", "in.txt"}, Mode::Tool},
        {{"--bogus"}, Mode::Invalid},
        {{"-platform", "xcb"}, Mode::Invalid},
        {{"--send"}, Mode::Invalid},
        {{"--send", "a", "b"}, Mode::Invalid},
        {{"--headless", "x"}, Mode::Invalid},
        {{"--check-rule"}, Mode::Invalid},
        {{"--dry-run", "a.arp"}, Mode::Invalid},
        {{"--HEADLESS"}, Mode::Invalid},
    };
    for (const auto& c : cases) {
        const CommandLine line = Parse(c.args);
        EXPECT_EQ(line.mode, c.mode) << (c.args.empty() ? "(none)" : c.args[0]);
        if (line.mode == Mode::Invalid) {
            EXPECT_FALSE(line.error.empty());
        }
    }
}

TEST(CommandLine, HandsTheToolAndTextOn) {
    const CommandLine tool = Parse({"--dry-run", "r.arb", "in put.txt"});
    // The tool is compared by address, so it must point into kTools itself; an argument with a
    // space stays one argument.
    ASSERT_EQ(tool.tool, &kTools[1]);
    EXPECT_EQ(tool.toolArguments, (QStringList{"r.arb", "in put.txt"}));
    EXPECT_EQ(Parse({"--send", "Exit now"}).sendText, QByteArray("Exit now"));
    // The usage text lists the tools.
    EXPECT_NE(UsageText(kTools).find("--dry-run RULE INPUT"), std::string::npos);
}

}  // namespace
