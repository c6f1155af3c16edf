// The option table: the rows of OptionRows.h as values a program can walk, each with the
// means to read, write and compare its member of SystemOptions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "OptionKinds.h"
#include "SystemOptions.h"

namespace quillon {

struct OptionRow {
    const char* member;  // "CommitPerFile"
    OptionKind kind;
    const char* section;  // "System"
    const char* key;      // "Commit per file"
    OptionRange range;
    OptionReload reload;
    const char* needs;  // the key of the flag it needs, or nullptr
    OptionPage page;
    const char* help;  // one line, then more after "\n"

    // The value in `options` as Quillon.ini holds it ("1"/"0" for a flag; a password as
    // plain text: the file's reader and writer encipher it).
    std::string (*text)(const SystemOptions& options);
    // Takes the file's text into `options`. Text that does not parse, or a number outside
    // the range, leaves `options` as it was: false, and `why` says what the value is not
    // ("not a whole number from 1 to 86400").
    bool (*set)(SystemOptions& options, std::string_view text, const OptionRow& row, std::string& why);
    bool (*same)(const SystemOptions& a, const SystemOptions& b);

    std::string DefaultText() const { return text(SystemOptions{}); }
    // The help's first line, and the lines after it ("" when there are none).
    std::string Summary() const;
    std::string More() const;
    // What the value is, as the documents say it: "flag (1 or 0)", "whole number from 1 to
    // 86400 (seconds)", "folder path" ...
    std::string TypeText() const;
    // What a reload does with a changed value, as the documents say it.
    std::string ReloadText() const;
};

// Every row, in the order of OptionRows.h.
const std::vector<OptionRow>& OptionTable();

// The row of `key` in `section` (letter case and blanks around them do not count, as in the
// file); nullptr for none.
const OptionRow* FindOption(std::string_view section, std::string_view key);

// The keys of the rows whose reload is `reload` and whose values differ in `a` and `b`, in
// table order.
std::vector<std::string> ChangedOptions(const SystemOptions& a, const SystemOptions& b, OptionReload reload);
// The keys of every row whose values differ.
std::vector<std::string> ChangedOptions(const SystemOptions& a, const SystemOptions& b);

}  // namespace quillon
