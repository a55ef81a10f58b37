// Taking lines from a byte stream: up to LF, without the LF and a CR right
// before it; a last line needs no LF; Ctrl-Z ends the stream. A line keeps at
// most its first record_len characters.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

#include "recio/record.h"

class line_reader {
 public:
  // Reads like read(2): bytes read, 0 at the end, -1 with errno on failure.
  using source = std::function<ssize_t(char* buf, std::size_t size)>;
  enum class got { line, end, failure };

  explicit line_reader(source src);

  // Takes the next line. In console mode a line that contains Ctrl-Z is the
  // end of input; otherwise the characters before Ctrl-Z form a last line.
  // On failure errno tells why.
  got next(std::string& line, bool console);

  // True when a whole line, or the end of the stream, is already buffered.
  bool ready() const;
  // Reads once from the source into the buffer.
  void fill();

 private:
  source src_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool at_end_ = false;     // the source reported its end or a Ctrl-Z
  int failed_errno_ = 0;    // the source failed
};
