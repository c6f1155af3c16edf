// A new Firebird database file made through the in-process engine from SQL scripts: the
// way a home gets its settings database and the demo its repository, without any tool of
// the database server installed.
#pragma once

#include <string>
#include <vector>

namespace quillon {

// Creates `path` and runs the scripts in it, in order. The scripts hold statements ended
// by ";" (comments /* */ and -- allowed; "COMMIT;" commits, "SET ...;" lines of the
// command-line tool are skipped). The file is built under a temporary name beside `path`
// and takes its name only when every statement succeeded, with mode 0600 (it holds
// passwords); an existing `path` is never touched. False with `error` set otherwise.
bool MakeFirebirdFile(const std::string& path, const std::vector<std::string>& scripts,
                      std::string& error);

// The statements of one script, as MakeFirebirdFile runs them (without their ";").
std::vector<std::string> SqlStatements(const std::string& script);

// `text` as an SQL string literal: in single quotes, each one inside doubled.
std::string SqlLiteral(const std::string& text);

}  // namespace quillon
