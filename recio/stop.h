// How a run ends: the normal stop, and the fatal diagnostic with its "*ERR*"
// line and trace lines. Both unwind to the program's entry point by throwing
// run_stop, which closes every open file and returns the exit status; so no
// routine ever ends the process itself and tests can run any routine safely.
#pragma once

#include <string_view>

// Exit statuses of the program.
enum : int {
  exit_done = 0,         // complete run, RMS line printed
  exit_fatal = 1,        // fatal diagnostic
  exit_refused = 2,      // the program's own checks stopped the run
  exit_unconverged = 3,  // complete run, but the fit did not converge: the
                         // files are written and must not be used
};

struct run_stop {
  int status;
};

// Ends the run silently with the given status.
[[noreturn]] void normal_stop(int status);

// Writes "*ERR* <code> <text>" (followed by ": <detail>" when a detail is
// given), then a line naming the step that failed in the innermost traced
// routine, then one line for each routine that called it, innermost first;
// ends the run with exit_fatal. code is like "KO-01". Nothing here
// allocates, so the diagnostic also comes out when memory is exhausted.
[[noreturn]] void fatal(std::string_view code, std::string_view text,
                        std::string_view step, std::string_view detail = {});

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

// The stop's output, set by the layers that own it so that this file needs
// neither: how one diagnostic line is written (the console registers its
// record writer) and how every open file is closed (the file units register
// theirs). Unset, a line goes nowhere and nothing is closed. Neither may
// allocate; a writer may end in run_stop, which the stop absorbs.
void set_stop_writer(void (*write_line)(std::string_view));
void set_stop_closer(void (*close_files)());

// Makes std::terminate end the run as cleanly as it can: it is reached only
// when no exception can be thrown any more (memory exhausted before even the
// stop could be raised). A stop already under way ends with its status;
// otherwise an MO-02 diagnostic is written. Either way the files are closed.
void install_last_resort();
