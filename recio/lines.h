// Taking lines from a byte stream: up to LF, without the LF and a CR right
// before it; a last line needs no LF; Ctrl-Z ends the stream. A line keeps at
// most its first record_len characters. A line that has not ended after
// longest_line characters ends the stream there, so that an endless source
// (/dev/zero) or a huge file without line ends is never read to its end.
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
  // A line cut at longest_line is likewise the end of input in console
  // mode, and otherwise a last line of its first characters, which
  // cut_line() names. On failure errno tells why.
  got next(std::string& line, bool console);

  static constexpr std::size_t longest_line = std::size_t{1} << 20;
  // The line (counted from 1) that was cut at longest_line and ended the
  // stream, 0 when none was.
  long cut_line() const { return cut_line_; }

  // The line (counted from 1) on which a Ctrl-Z ended the stream, 0 when
  // none has.
  long ctrl_z_line() const { return ctrl_z_line_; }
  // True when anything but blanks, CR, LF and further Ctrl-Z marks (the
  // padding of old files) stands within the first look_ahead bytes after the
  // Ctrl-Z that ended the stream; a tab or a NUL is text. Reads on from the
  // source only until it decides, at most look_ahead bytes past the Ctrl-Z
  // in all, so it is asked only of a source that can be read without
  // waiting (a file).
  bool text_after_ctrl_z();
  static constexpr std::size_t look_ahead = 65536;

  // Hands out the bytes after the last line taken by next() (called right
  // after it, with no line partly read), at most max of them, and ends the
  // stream: next() then finds its end. Stops at the source's end
  // or a failure, which it leaves unreported. Like text_after_ctrl_z() it
  // reads on from the source, so it is asked only of a file.
  std::string rest(std::size_t max);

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
  std::string buf_;      // bytes read and not yet taken
  std::size_t pos_ = 0;  // the first of them
  // The line being read: its first record_len + 1 characters, its length in
  // all, whether its last character was a CR, and what ended it.
  std::string part_;
  std::size_t total_ = 0;
  bool prev_cr_ = false;
  enum class ending { none, lf, ctrl_z, cut } ended_ = ending::none;
  bool at_end_ = false;   // the source reported its end or a Ctrl-Z
  int failed_errno_ = 0;  // the source failed
  long lines_ = 0;        // lines taken so far
  long ctrl_z_line_ = 0;  // the line of the Ctrl-Z that ended the stream
  long cut_line_ = 0;     // the line cut at longest_line
  std::string after_z_;   // bytes already read behind that Ctrl-Z
};
