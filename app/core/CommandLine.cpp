/*
 * Turns argv into a CommandLine and builds the usage text. Only argv[1] is read as the option, and
 * the built-in options are matched before the tool table. The first tool with an equal option
 * wins. A wrong argument count or an unknown option gives Mode::Invalid with its message, and no
 * arguments at all keep the default window mode.
 */
#include "CommandLine.h"

namespace quillon {

namespace {

CommandLine Invalid(std::string error) {
    CommandLine line;
    line.mode = CommandLine::Mode::Invalid;
    line.error = std::move(error);
    return line;
}

void AddOption(std::string& text, std::string option, const std::string& summary) {
    // The usage builder joins option, space and arguments, so a tool with empty arguments would
    // end in a stray space.
    if (!option.empty() && option.back() == ' ') option.pop_back();  // a tool without arguments
    text += "  " + option;
    // The summaries line up at column 24: "--headless" (10 characters) gets 14 spaces. An option
    // of 24 or more characters gets a single space.
    text += std::string(option.size() < 24 ? 24 - option.size() : 1, ' ');
    text += summary + "\n";
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv,
                             const std::vector<CommandLineTool>& tools) {
    CommandLine line;
    if (argc <= 1) return line;
    const std::string option = argv[1];
    const int extra = argc - 2;

    auto noArguments = [&](CommandLine::Mode mode) {
        // The lambda returns a copy of line, so each exit path builds its own result.
        if (extra != 0) return Invalid(option + " takes no argument");
        line.mode = mode;
        return line;
    };
    if (option == "--headless") return noArguments(CommandLine::Mode::Headless);
    if (option == "--help" || option == "-h") return noArguments(CommandLine::Mode::Help);
    if (option == "--send") {
        if (extra != 1) return Invalid("--send takes one argument, the text");
        line.mode = CommandLine::Mode::Send;
        // The text is kept as the raw bytes the shell passed, not decoded.
        line.sendText = QByteArray(argv[2]);
        return line;
    }
    for (const CommandLineTool& tool : tools) {
        if (option != tool.option) continue;
        // For example, argumentCount 1 with optionalArguments 1 accepts one or two arguments after
        // the option; zero or three are refused.
        if (extra < tool.argumentCount || extra > tool.argumentCount + tool.optionalArguments)
            return Invalid(option + " takes " + std::to_string(tool.argumentCount) +
                           " argument(s): " + tool.arguments);
        line.mode = CommandLine::Mode::Tool;
        line.tool = &tool;
        // Tool arguments, unlike --send text, are decoded with the local 8-bit encoding into
        // QStrings.
        for (int i = 2; i < argc; ++i) line.toolArguments << QString::fromLocal8Bit(argv[i]);
        return line;
    }
    return Invalid("unknown option " + option);
}

std::string UsageText(const std::vector<CommandLineTool>& tools) {
    std::string text = "Usage: quillon [OPTION]\n";
    AddOption(text, "(none)", "the window: monitor, settings, rule editor");
    AddOption(text, "--headless", "the service form: no window, monitor lines on standard output");
    AddOption(text, "--send TEXT", "hands TEXT to the running instance (\"Exit\" closes it)");
    for (const CommandLineTool& tool : tools)
        AddOption(text, std::string(tool.option) + " " + tool.arguments, tool.summary);
    AddOption(text, "--help", "this text");
    return text;
}

}  // namespace quillon
