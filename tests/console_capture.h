// Captures console output and feeds the keyboard for the length of a test.
#pragma once

#include <string>

#include "recio/console.h"
#include "recio/stop.h"

class console_capture {
 public:
  explicit console_capture(std::string keyboard = "") {
    con_set_output([this](std::string_view s) { out_ += s; });
    con_set_input(std::move(keyboard));
  }
  ~console_capture() {
    con_set_output(nullptr);
    con_reset_input();
    reset_trace();
  }
  console_capture(const console_capture&) = delete;
  console_capture& operator=(const console_capture&) = delete;

  const std::string& out() const { return out_; }
  void clear() { out_.clear(); }

 private:
  std::string out_;
};

// Runs f and returns the status it stopped the run with, or -1 when it
// returned normally.
template <class F>
int stop_status(F&& f) {
  try {
    f();
  } catch (const run_stop& s) {
    return s.status;
  }
  return -1;
}
