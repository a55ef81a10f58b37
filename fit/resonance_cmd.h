// elemfit --resonance FILE... [--method x0|dip|s21]: each Touchstone file's
// resonant frequency (fit/sweep.h), one line per file on standard output,
// its warnings and refusals on standard error.
#pragma once

#include <string>
#include <vector>

#include "fit/import_rows.h"
#include "fit/sweep.h"

// The command's work on the arguments after --resonance, without the
// console: out gets the lines for standard output, err those for standard
// error, each ending in LF. Returns 0, or 2 when the arguments or any file
// were refused (the other files are still answered).
int resonance_run(const std::vector<std::string>& args, std::string& out,
                  std::string& err);

// The command itself, with the values after --resonance. Returns the exit
// status: 0 done, 2 refused, 1 standard output could not be written.
int resonance_command(int count, char** values);

// The same, with the arguments as strings.
int resonance_command(const std::vector<std::string>& args);

// The importer's sweep reader (fit/import_rows.h): a Touchstone file's
// resonance by method m, as --resonance prints it (three decimals), so that
// a row gets the figure that --resonance shows; its warnings, and its method
// and resolution for the note.
resonance_reader touchstone_resonance(sweep_method m);
