// How a run ends: the normal stop, and the fatal diagnostic with its "*ERR*"
// line and trace lines. Both unwind to the program's entry point by throwing
// run_stop, which closes every open file and returns the exit status; so no
// routine ever ends the process itself and tests can run any routine safely.
#pragma once

#include <string_view>

// Exit statuses of the program.
enum : int {
  exit_done = 0,     // complete run, RMS line printed
  exit_fatal = 1,    // fatal diagnostic
  exit_refused = 2,  // the program's own checks stopped the run
};

struct run_stop {
  int status;
};

// Ends the run silently with the given status.
[[noreturn]] void normal_stop(int status);

// Writes "*ERR* <code> <text>", then a line naming the step that failed in
// the innermost traced routine, then one line for each routine that called
// it, innermost first; ends the run with exit_fatal. code is like "KO-01".
[[noreturn]] void fatal(std::string_view code, std::string_view text,
                        std::string_view step);

// Marks a routine for the trace lines of a fatal diagnostic while it runs.
class traced {
 public:
  explicit traced(const char* routine);
  ~traced();
  traced(const traced&) = delete;
  traced& operator=(const traced&) = delete;
};

// Forgets every traced routine (for tests that stop a routine midway).
void reset_trace();
