/*
 * Renders the option table three ways, each walking OptionTable() in row order: a roff
 * CONFIGURATION section, a Markdown page whose summary table links to per-option sections anchored
 * by member name, and an ini text with every key at its default. Facts builds the shared sentence
 * for each option, Roff and Markdown escape it for their format, and RunPrintOptions picks the
 * format.
 */
#include "OptionDocs.h"

#include <cstdio>

#include "OptionTable.h"

namespace quillon {

namespace {

constexpr const char* kIniName = "Quillon.ini";

// The Settings page's label as a reader sees it: no "&", no closing ":".
std::string PageLabel(const OptionRow& row) {
    // E.g. "Lo&g events into log file" becomes "Log events into log file", and "Protect Settings:"
    // becomes "Protect Settings".
    std::string label;
    for (const char* c = row.page.label; *c != '\0'; ++c)
        if (*c != '&') label += *c;
    if (!label.empty() && label.back() == ':') label.pop_back();
    return label;
}

// An empty default is spelt out as "empty", e.g. for Failed folder, so the sentence or table cell
// is not blank.
std::string ShownDefault(const OptionRow& row) {
    const std::string value = row.DefaultText();
    return value.empty() ? "empty" : value;
}

// One sentence on where the option stands and what it is.
std::string Facts(const OptionRow& row) {
    // E.g. Load ledger gives: [System], flag (1 or 0), default 0; a reload restarts the running
    // channels. Needs "Commit per file". Settings page: "Record loaded files in the repository".
    std::string text = "[" + std::string(row.section) + "], " + row.TypeText() + ", default " + ShownDefault(row) +
                       "; " + row.ReloadText() + ".";
    if (row.needs != nullptr)
        text += (row.kind == OptionKind::Flag ? " Needs \"" : " Used with \"") + std::string(row.needs) + "\".";
    // A hidden control, such as Load on Windows startup's, counts as not on the page.
    if (row.page.shown && row.page.visible)
        text += " Settings page: \"" + PageLabel(row) + "\".";
    else
        text += " Not on the Settings page.";
    return text;
}

// A '.' or '\'' at the start of a line would be read as a roff request, so \& goes before it; each
// backslash becomes \e, roff's printable backslash.
std::string Roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

// Markdown takes "<folder>" for HTML: a backslash keeps it text.
std::string Markdown(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '<') out += '\\';
        out += c;
    }
    return out;
}

// Distinct sections in first-seen order, joined by " and ": with these rows, "[System] and
// [Security]".
std::string Sections() {
    std::string text;
    for (const OptionRow& row : OptionTable()) {
        const std::string section = "[" + std::string(row.section) + "]";
        if (text.find(section) == std::string::npos) text += (text.empty() ? "" : " and ") + section;
    }
    return text;
}

constexpr const char* kReading =
    "A value that does not parse, or a number outside its range, keeps the value in force (the default at\n"
    "start), and the monitor names the key and the value. A file that is no text of sections, keys and\n"
    "comments is refused whole: at start the service ends with status 1, at a reload the options in force stay.\n"
    "A key that is missing has its default.";

}  // namespace

std::string OptionsManText() {
    std::string text = ".SH CONFIGURATION\n";
    text += "The home's\n.I Quillon.ini\nholds these options, under " + Sections() + ".\n" + Roff(kReading) + "\n";
    for (const OptionRow& row : OptionTable()) {
        // .TP makes a tagged paragraph with the key in bold; .br keeps the summary on its own line
        // below the facts.
        text += ".TP\n.B " + Roff(row.key) + "\n";
        text += Roff(Facts(row)) + "\n.br\n";
        text += Roff(row.Summary()) + "\n";
        if (!row.More().empty()) text += Roff(row.More()) + "\n";
    }
    return text;
}

std::string OptionsMarkdown() {
    std::string text =
        "# The options of Quillon.ini\n\n"
        "<!-- Made by `quillon --print-options markdown` from the option table (app/options/OptionRows.h);\n"
        "     scripts/option-docs.sh writes it. Change the table, not this file. -->\n\n";
    text += "The home's `Quillon.ini` holds these options, under " + Sections() + ".\n" + std::string(kReading) +
            " `quillon --print-options ini` prints a `Quillon.ini` with every key at its default.\n\n";
    text += "| Key | Section | Value | Default | A reload | Settings page |\n|---|---|---|---|---|---|\n";
    // Keys hold spaces, so each one links to the anchor named after its member, e.g.
    // #ClaimTimeoutSeconds.
    for (const OptionRow& row : OptionTable())
        text += "| [" + std::string(row.key) + "](#" + std::string(row.member) + ") | " + row.section + " | " +
                row.TypeText() + " | " + ShownDefault(row) + " | " + row.ReloadText() + " | " +
                (row.page.shown && row.page.visible ? PageLabel(row) : "") + " |\n";
    for (const OptionRow& row : OptionTable()) {
        text += "\n<a id=\"" + std::string(row.member) + "\"></a>\n## " + row.key + "\n\n" + Markdown(Facts(row)) +
                "\n\n" + Markdown(row.Summary()) + "\n";
        if (!row.More().empty()) text += Markdown(row.More()) + "\n";
    }
    return text;
}

std::string OptionsIniText() {
    std::string text = std::string("; ") + kIniName +
                       ": the options of Quillon, each at its default (quillon --print-options ini).\n"
                       "; docs/options.md and the manual page quillon(1) tell more.\n";
    std::string section;
    for (const OptionRow& row : OptionTable()) {
        // A header is written whenever the section differs from the previous row's, so each run of
        // adjacent rows shares one header.
        if (row.section != section) {
            section = row.section;
            text += "\n[" + section + "]\n";
        }
        text += "; " + row.Summary() + "\n; " + row.TypeText() + "; " + row.ReloadText() + ".\n";
        // E.g. "Claim timeout=300"; an empty default leaves nothing after the "=".
        text += std::string(row.key) + "=" + row.DefaultText() + "\n";
    }
    return text;
}

int RunPrintOptions(const QStringList& arguments) {
    // value(0) gives an empty string when no format is given, and the error message then shows it
    // as "".
    const QString format = arguments.value(0);
    std::string text;
    if (format == "man")
        text = OptionsManText();
    else if (format == "markdown")
        text = OptionsMarkdown();
    else if (format == "ini")
        text = OptionsIniText();
    else {
        std::fprintf(stderr, "quillon: --print-options takes man, markdown or ini, not \"%s\"\n",
                     format.toLocal8Bit().constData());
        return 2;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

}  // namespace quillon
