// Replacing a result file in one step. The new contents are written to a
// temporary file beside the old one, which then takes the old one's place by
// rename, so a reader sees either the old file or the whole new one. The
// chart's pictures are saved this way.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Writes the file name in the working directory: write gets the temporary
// file open for binary writing and returns an empty string on success or
// what failed. Returns an empty string when name holds the new contents,
// otherwise what failed; no temporary file is left behind then, and name
// keeps what it held.
//
// Like the other result files: an existing file that may not be written is
// left alone (a failure), and a symbolic link is followed, so the file it
// leads to is replaced (its temporary file made beside it) and the link
// stays. The signals that end a run wait until the file is replaced or the
// temporary file gone again.
std::string replace_file(const char* name,
                         const std::function<std::string(FILE*)>& write);
