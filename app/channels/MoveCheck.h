// Whether a scanned file's move can succeed, asked before the file's first line is run:
// rows committed for a file that then cannot be moved would be loaded again at every
// change and every restart. Both ends are asked: the processed folder must take the file,
// and the scanned folder must let its name go. The checks are per file (a few system
// calls), never per line.
#pragma once

#include <sys/stat.h>

#include <string>

namespace quillon {

// Empty when `folder` (with its trailing '/') exists, is a folder this process may create
// files in, and, when it lies on another file system than the file of `file` (its fstat),
// has room for a copy of it. Otherwise why not, in words that follow "cannot take files: ".
std::string WhyFolderCannotTake(const std::string& folder, const struct stat& file);

// Empty when this process may remove the name of the file of `file` (its fstat) from
// `folder` (with its trailing '/'): it may write in the folder, and in a folder with the
// sticky bit it owns the file or the folder (or has CAP_FOWNER, as root). Otherwise why
// not.
std::string WhyFileCannotLeave(const std::string& folder, const struct stat& file);

}  // namespace quillon
