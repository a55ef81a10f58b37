// Taking lines from a byte stream: up to LF, without the LF and a CR right
// before it; a last line needs no LF; Ctrl-Z ends the stream. A line keeps at
// most its first 1024 characters.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

inline constexpr std::size_t max_line = 1024;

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

  // True when a whole line, or the end of the stream, has been read, so
  // that next() will not read from the source.
  bool ready();
  // Reads once from the source, unless ready() already holds. However long
  // a line grows over many reads, only its first characters are kept: the
  // memory held stays the same.
  void fill();

 private:
  // Takes buffered bytes into the line being read, up to its end.
  void scan();
  // Reads once from the source into the (emptied) buffer.
  void read_more();
  // Hands out the line being read, cut to len and to the limit.
  void take(std::string& line, std::size_t len);
  // Forgets the line being read.
  void drop();

  source src_;
  std::string buf_;         // bytes read and not yet taken
  std::size_t pos_ = 0;     // the first of them
  // The line being read: its first max_line + 1 characters, its length in
  // all, whether its last character was a CR, and what ended it.
  std::string part_;
  std::size_t total_ = 0;
  bool prev_cr_ = false;
  enum class ending { none, lf, ctrl_z } ended_ = ending::none;
  bool at_end_ = false;     // the source reported its end or a Ctrl-Z
  int failed_errno_ = 0;    // the source failed
};
