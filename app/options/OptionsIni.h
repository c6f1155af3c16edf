// Reading and writing the options of Quillon.ini, row by row of the option table, through
// the general library's INI functions (which place a bare file name in the program folder).
//
// Nothing read is taken in silence for something else: a file that is not text of
// sections, keys and comments is refused whole, and a value that does not parse or lies
// outside its range keeps the value in force, with a note that names key and value.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "OptionTable.h"
#include "Status.h"
#include "SystemOptions.h"

namespace quillon {

struct OptionsRead {
    // Failed when the file cannot be read or holds a line that is no section header, key =
    // value, comment or blank line (random bytes, a truncated binary): `options` is then
    // `inForce` unchanged.
    Status status;
    SystemOptions options;
    // One line each, for the monitor: a value that did not parse or lay outside its range
    // (the value in force is kept), a key in an option section that is no option.
    std::vector<std::string> notes;
};

// Checks that `text` is INI text: every line blank, a comment (';' or '#'), a "[Section]"
// header or a "key=value" entry, with no control character but tab. `name` names the file
// in the failure ("Quillon.ini line 3 is not understood: ...").
Status CheckIniText(std::string_view text, std::string_view name);

// Reads every row from `fileName`. `path` is the file that name stands for, read here
// first to check it (CheckIniText); a file that does not exist holds every default. A
// missing key, or a number, flag or choice left empty, gives the row's default; a value
// that does not parse gives the value in `inForce` (the defaults at start).
OptionsRead ReadIniOptions(const std::string& path, const char* fileName, const SystemOptions& inForce);

// Writes the rows `which` accepts. A flag that needs another flag is written off while that
// one is off; a password is written enciphered. Failed, naming the key, when a value
// cannot be written (the file or its folder is not writable, the cipher is missing).
Status WriteIniOptions(const SystemOptions& options, const char* fileName,
                    const std::function<bool(const OptionRow&)>& which);

// `options` as they take effect: a flag that needs another flag is off while that one is.
SystemOptions WithNeeds(SystemOptions options);

}  // namespace quillon
