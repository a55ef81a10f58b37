// Replacing a result file in one step. The new contents are written to a
// temporary file beside the old one, which then takes the old one's place by
// rename, so a reader sees either the old file or the whole new one. The
// chart's pictures are saved this way; so is any further file that is
// replaced whole.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Whether the file name in the working directory leads to may be replaced:
// a name that leads to nothing yet, or a regular file that is none of the
// process's standard streams and that the user running the process may
// write. Symbolic links are followed. A device, a FIFO, a socket or a
// directory is never replaced (a rename would put a regular file in its
// place: /dev/null, say, for every program of the system), nor the file
// that standard output goes to (the console would be lost with it). Looks
// at the file without opening it, so it never blocks. Returns an empty
// string when it may be replaced, otherwise why not.
std::string replace_refusal(const char* name);

// Writes the file name in the working directory: write gets the temporary
// file open for binary writing and returns an empty string on success or
// what failed. Returns an empty string when name holds the new contents,
// otherwise what failed; no temporary file is left behind then, and name
// keeps what it held.
//
// Like the other result files: a file that replace_refusal refuses is left
// alone (a failure), and a symbolic link is followed, so the file it leads
// to is replaced (its temporary file made beside it) and the link stays.
// The new file keeps the old one's permission bits, and its group where the
// user may set it; a file with further hard links is replaced under this
// name only, the other names keep the old contents. The signals that end a
// run wait until the file is replaced or the temporary file gone again.
std::string replace_file(const char* name,
                         const std::function<std::string(FILE*)>& write);

// Replaces the file name with text by replace_file. When it cannot, one line
// "elemfit: <name> not saved: <why>" goes to standard error and the run goes
// on. Returns whether the file was saved.
bool save_text(const char* name, const std::string& text);
