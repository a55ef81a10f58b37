#include "recio/stop.h"

#include <cstdlib>
#include <exception>

namespace {

void (*line_writer)(std::string_view) = nullptr;
void (*file_closer)() = nullptr;

// Routines entered and not yet left, outermost first. A fixed array: the
// trace must work when memory is exhausted. Calls nest a few deep only.
constexpr int max_depth = 32;
const char* trace_stack[max_depth];
int depth = 0;

// The status of a stop under way, -1 when none is.
int pending = -1;

// A console line put together without allocating.
class line_buf {
 public:
  line_buf& operator<<(std::string_view s) {
    for (char c : s) {
      if (len_ < sizeof buf_) buf_[len_++] = c;
    }
    return *this;
  }
  // Writes the line; a failed write cannot be reported any more.
  void write() {
    if (!line_writer) return;
    try {
      line_writer(std::string_view(buf_, len_));
    } catch (const run_stop&) {
    }
  }

 private:
  char buf_[256];
  std::size_t len_ = 0;
};

void write_trace(std::string_view code, std::string_view text,
                 std::string_view step, std::string_view detail) {
  line_buf head;
  head << "*ERR* " << code << " " << text;
  if (!detail.empty()) head << ": " << detail;
  head.write();
  line_buf where;
  where << "  at " << step;
  if (depth > 0) where << " in " << trace_stack[depth - 1];
  where.write();
  for (int i = depth - 2; i >= 0; --i) {
    line_buf caller;
    caller << "  called from " << trace_stack[i];
    caller.write();
  }
}

[[noreturn]] void last_resort() {
  int status = pending;
  if (status < 0) {
    write_trace("MO-02", "memory exhausted", "start of a stop", {});
    status = exit_fatal;
  }
  if (file_closer) file_closer();
  std::_Exit(status);
}

}  // namespace

void normal_stop(int status) {
  pending = status;
  throw run_stop{status};
}

void fatal(std::string_view code, std::string_view text, std::string_view step,
           std::string_view detail) {
  write_trace(code, text, step, detail);
  pending = exit_fatal;
  throw run_stop{exit_fatal};
}

traced::traced(const char* routine) {
  if (depth < max_depth) trace_stack[depth] = routine;
  ++depth;
}

traced::~traced() {
  if (depth > 0) --depth;
}

void reset_trace() {
  depth = 0;
  pending = -1;
}

void set_stop_writer(void (*write_line)(std::string_view)) {
  line_writer = write_line;
}

void set_stop_closer(void (*close_files)()) { file_closer = close_files; }

void install_last_resort() { std::set_terminate(last_resort); }
