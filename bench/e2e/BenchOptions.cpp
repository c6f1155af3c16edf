/*
 * Reads a benchmark's command line against a table of options, each pointing at the field it sets.
 * A flag sets its bool to true; any other option takes the next argument, which std::visit routes
 * to the SetValue overload for the field's type. Parsing stops with false at the first bad
 * argument, and the fields set before it keep their values.
 */
#include "BenchOptions.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

bool SetValue(int* field, const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole argument must be a number in -2147483647..2147483647, so "12x" and "" are both
    // rejected.
    if (end == text || *end != '\0' || value < -2147483647L || value > 2147483647L) return false;
    *field = static_cast<int>(value);
    return true;
}

bool SetValue(double* field, const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0') return false;
    *field = value;
    return true;
}

bool SetValue(std::string* field, const char* text) {
    *field = text;
    return true;
}

}  // namespace

bool ParseBenchOptions(int argc, char** argv, std::initializer_list<BenchOption> options) {
    for (int i = 1; i < argc; ++i) {
        const BenchOption* option = nullptr;
        for (const BenchOption& candidate : options)
            if (std::strcmp(argv[i], candidate.name) == 0) option = &candidate;
        if (option == nullptr) return false;
        if (bool* const* flag = std::get_if<bool*>(&option->field)) {
            **flag = true;
            continue;
        }
        // A value option given as the last argument has no value and fails.
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        const bool set = std::visit(
            [value](auto* field) {
                // The lambda must compile for every alternative, so the bool case is kept even
                // though it cannot be reached.
                if constexpr (std::is_same_v<decltype(field), bool*>)
                    return false;  // handled above
                else
                    return SetValue(field, value);
            },
            option->field);
        if (!set) return false;
    }
    return true;
}

// An empty name means both databases.
bool KnownRepository(const std::string& only) { return only.empty() || only == "firebird" || only == "mariadb"; }
