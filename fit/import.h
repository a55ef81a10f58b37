// elemfit --import FILE: writes ELEMENT.DAT from a spreadsheet's rows (see
// fit/import_rows.h) and prints the table it wrote. An existing
// ELEMENT.DAT that holds the same bytes is left as it is; one that differs
// is replaced only when asked, and then kept as ELEMENT.BAK. The files are
// replaced in one step (recio/replace_file.h), so a reader sees the old
// file or the whole new one, and never where a standard stream goes.
#pragma once

#include <string>

#include "fit/import_rows.h"

// The import in the working directory, without taking it: reads path,
// writes ELEMENT.DAT (and ELEMENT.BAK when replace is set and an ELEMENT.DAT
// that differs is there). Returns the exit status: 0 written or already
// there (the table on standard output), 2 refused (one line on standard
// error naming the line and column, nothing written), 1 a file could not be
// read or written, or standard output failed.
int import_rows_file(const std::string& path, bool replace,
                     const resonance_reader& sweep);

// The command: takes the working directory as a run does (status 1 when
// another run holds it), then import_rows_file. The caller holds the
// console first (hold_console), as for any command that opens files.
int import_command(const std::string& path, bool replace,
                   const resonance_reader& sweep = {});
