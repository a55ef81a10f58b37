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

  // The line (counted from 1) on which a Ctrl-Z ended the stream, 0 when
  // none has.
  long ctrl_z_line() const { return ctrl_z_line_; }
  // True when anything but blanks, tabs, CR, LF, NUL and further Ctrl-Z
  // stands after the Ctrl-Z that ended the stream. Reads on from the source
  // until it finds such a character or the source ends, so it is asked only
  // of a source that can be read to its end without waiting (a file).
  bool text_after_ctrl_z();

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
  long lines_ = 0;          // lines taken so far
  long ctrl_z_line_ = 0;    // the line of the Ctrl-Z that ended the stream
  std::string after_z_;     // bytes already read behind that Ctrl-Z
};
