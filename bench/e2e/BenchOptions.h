// A benchmark's command line read from a table: each option names the field it sets. An
// int or double option takes the next argument as its value; a bool option is a flag
// without one.
#pragma once

#include <initializer_list>
#include <string>
#include <variant>

struct BenchOption {
    const char* name;  // "--lines"
    std::variant<int*, double*, std::string*, bool*> field;
};

// Sets the field of every option in argv[1..]. False on an unknown option, a missing
// value, or a number that is not one (a figure from a mistyped run is worse than none).
bool ParseBenchOptions(int argc, char** argv, std::initializer_list<BenchOption> options);

// `only` names one of the bench's two databases ("firebird", "mariadb"), or is empty.
bool KnownRepository(const std::string& only);
