// The options' documents, made from the option table: the CONFIGURATION section of the
// manual page, docs/options.md, and a Quillon.ini that lists every key with its default and
// a one-line comment. `quillon --print-options man|markdown|ini` prints them;
// scripts/option-docs.sh puts the first two into packaging/quillon.1.in and docs/, and the
// test option_docs_test checks that the committed texts are current.
#pragma once

#include <QStringList>
#include <string>

namespace quillon {

// roff text, from ".SH CONFIGURATION" on.
std::string OptionsManText();
// The whole of docs/options.md.
std::string OptionsMarkdown();
// A Quillon.ini with every key at its default, each under its one-line help.
std::string OptionsIniText();

// `quillon --print-options FORMAT`: prints one of the three; status 2 for another format.
int RunPrintOptions(const QStringList& arguments);

}  // namespace quillon
