/*
 * Pauses for Enter: a keyboard line that is empty or starts with a blank or digit continues; other
 * lines and end of file end the run.
 */
#include <string>
#include <string_view>

#include "recio/console.h"
#include "recio/stop.h"

void con_wait_answer(std::string_view line) {
  if (line.empty()) return;
  char c = line[0];
  if (c == ' ' || (c >= '0' && c <= '9')) return;
  fatal("IO-07", "input error in a numeric field", "Enter wait");
}

void con_wait() {
  std::string line;
  if (!con_read_line(line)) {
    fatal("IO-09", "end of file on the keyboard", "Enter wait");
  }
  con_wait_answer(line);
}
