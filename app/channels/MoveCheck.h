// Whether the processed folder can take a scanned file, asked before the file's first
// line is run: rows committed for a file that then cannot be moved would be loaded again
// at every change and every restart. The check is per file (a few system calls), never
// per line.
#pragma once

#include <sys/stat.h>

#include <string>

// Empty when `folder` (with its trailing '/') exists, is a folder this process may create
// files in, and, when it lies on another file system than the file of `file` (its fstat),
// has room for a copy of it. Otherwise why not, in words that follow "cannot take files: ".
std::string WhyFolderCannotTake(const std::string& folder, const struct stat& file);
