#include "recio/stop.h"

#include <string>
#include <vector>

#include "recio/console.h"

namespace {

// Routines entered and not yet left, outermost first.
std::vector<const char*>& trace_stack() {
  static std::vector<const char*> stack;
  return stack;
}

// Writes a console line and ignores a failure: the diagnostic is already on
// its way out and must not recurse into another one.
void write_quietly(const std::string& line) {
  try {
    con_write(line);
  } catch (const run_stop&) {
  }
}

}  // namespace

void normal_stop(int status) { throw run_stop{status}; }

void fatal(std::string_view code, std::string_view text,
           std::string_view step) {
  std::string head = "*ERR* ";
  head += code;
  head += ' ';
  head += text;
  write_quietly(head);
  auto& stack = trace_stack();
  std::string where = "  at ";
  where += step;
  if (!stack.empty()) {
    where += " in ";
    where += stack.back();
  }
  write_quietly(where);
  for (auto it = stack.rbegin() + (stack.empty() ? 0 : 1); it != stack.rend();
       ++it) {
    write_quietly(std::string("  called from ") + *it);
  }
  throw run_stop{exit_fatal};
}

traced::traced(const char* routine) { trace_stack().push_back(routine); }

traced::~traced() {
  if (!trace_stack().empty()) trace_stack().pop_back();
}

void reset_trace() { trace_stack().clear(); }
