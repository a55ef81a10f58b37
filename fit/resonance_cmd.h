// elemfit --resonance FILE... [--method x0|dip|s21]: each Touchstone file's
// resonant frequency (fit/sweep.h), one line per file on standard output,
// its warnings and refusals on standard error.
#pragma once

#include <string>
#include <vector>

// The command's work on the arguments after --resonance, without the
// console: out gets the lines for standard output, err those for standard
// error, each ending in LF. Returns 0, or 2 when the arguments or any file
// were refused (the other files are still answered).
int resonance_run(const std::vector<std::string>& args, std::string& out,
                  std::string& err);

// The command itself, with the values after --resonance. Returns the exit
// status: 0 done, 2 refused, 1 standard output could not be written.
int resonance_command(int count, char** values);
