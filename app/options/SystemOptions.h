// SystemOptions: the options of Quillon.ini as one plain value, one member per row of
// OptionRows.h, each starting at its row's default. The settings store reads it, the
// Settings page shows and edits a copy, and every channel keeps one in its settings.
#pragma once

#include <cstdint>
#include <string>

#include "OptionRows.h"

namespace quillon {

struct SystemOptions {
#define QUILLON_OPTION_MEMBER(member, type, kind, section, key, initial, ...) type member = initial;
    QUILLON_OPTION_ROWS(QUILLON_OPTION_MEMBER)
#undef QUILLON_OPTION_MEMBER

    bool operator==(const SystemOptions&) const = default;
};

}  // namespace quillon
