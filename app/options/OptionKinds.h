// The vocabulary of the option rows (OptionRows.h): what kind of value an option is, what a
// reload does with it, its range and its control on the Settings page.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace quillon {

enum class OptionKind {
    Flag,      // 1 or 0 (also true/false, yes/no when read)
    Integer,   // a whole number within the row's range
    Text,      // any text of one line
    Folder,    // a folder path; empty for none
    Address,   // a network address; empty for none
    Password,  // text stored enciphered
    Choice,    // one of the row's Choices
};

enum class OptionReload {
    AtOnce,            // a reload applies it at once
    RestartsChannels,  // a reload restarts the running channels (each finishes its file first)
    NextStart,         // taken at the next start of the program
    AtSave,            // acted on by the next save from the Settings page
};

struct OptionRange {
    bool numeric = false;
    int64_t lowest = 0;
    int64_t highest = 0;
    std::string unit;                  // "seconds", "bytes"; may be empty
    std::vector<std::string> choices;  // a Choice's values, the first one the usual
};

// A control on the Settings page. Its object name is `name` (cbx… a check box, edt… a text
// box whose label is lbl… and whose browse button is bbn…; a password also gets
// lblConfirm…/edtConfirm…); its accessible name is `accessible`, or when that is empty the
// one Qt gives it (a box's caption without "&", a text box's label).
struct OptionPage {
    bool shown = false;  // false: the option has no control
    const char* name = "";
    const char* label = "";
    bool visible = true;
    const char* hint = "";        // tool tip; empty for none
    const char* accessible = "";
};

// The words the rows are written with.
namespace optionrows {

inline constexpr bool Visible = true;
inline constexpr bool Hidden = false;

inline OptionRange Range(int64_t lowest, int64_t highest, const char* unit) {
    return OptionRange{true, lowest, highest, unit, {}};
}
inline OptionRange Choices(std::initializer_list<const char*> values) {
    OptionRange range;
    for (const char* value : values) range.choices.emplace_back(value);
    return range;
}
inline const OptionRange NoRange{};

inline constexpr OptionPage Page(const char* name, const char* label, bool visible = Visible, const char* hint = "",
                                 const char* accessible = "") {
    return OptionPage{true, name, label, visible, hint, accessible};
}
inline constexpr OptionPage NoPage{};

}  // namespace optionrows

}  // namespace quillon
