#include "recio/lines.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {
constexpr char ctrl_z = 0x1a;
constexpr std::size_t chunk = 16384;
}  // namespace

line_reader::line_reader(source src) : src_(std::move(src)) {
  part_.reserve(record_len + 1);
}

void line_reader::scan() {
  if (ended_ != ending::none) return;
  const char* p = buf_.data() + pos_;
  const char* e = buf_.data() + buf_.size();
  // Looked at up to the first character beyond longest_line.
  const char* limit = e;
  if (static_cast<std::size_t>(e - p) > longest_line + 1 - total_)
    limit = p + (longest_line + 1 - total_);
  const char* stop = p;
  while (stop < limit && *stop != '\n' && *stop != ctrl_z) ++stop;
  const std::size_t n = static_cast<std::size_t>(stop - p);
  if (n > 0) {
    // One character beyond the limit is kept, so that a CR right before
    // the LF can still be dropped before the line is cut to its limit.
    if (part_.size() <= record_len) {
      part_.append(p, std::min(n, record_len + 1 - part_.size()));
    }
    total_ += n;
    prev_cr_ = stop[-1] == '\r';
  }
  pos_ += n;
  if (stop < limit) {
    if (*stop == '\n') {
      ended_ = ending::lf;
      ++pos_;
    } else {
      // Nothing after a Ctrl-Z is ever read as a line; what was read behind
      // it is kept only to tell whether text was lost there.
      ended_ = ending::ctrl_z;
      ctrl_z_line_ = lines_ + 1;
      after_z_.assign(stop + 1, e);
      at_end_ = true;
      pos_ = buf_.size();
    }
  } else if (total_ > longest_line) {
    // Nothing after it is read: the stream ends with this line.
    ended_ = ending::cut;
    at_end_ = true;
    pos_ = buf_.size();
  }
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
}

void line_reader::read_more() {
  if (at_end_ || failed_errno_ != 0) return;
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char tmp[chunk];
  ssize_t n;
  do {
    n = src_(tmp, sizeof tmp);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    buf_.append(tmp, static_cast<std::size_t>(n));
  } else if (n == 0) {
    at_end_ = true;
  } else {
    failed_errno_ = errno != 0 ? errno : EIO;
  }
}

bool line_reader::ready() {
  scan();
  return ended_ != ending::none || at_end_ || failed_errno_ != 0;
}

void line_reader::fill() {
  if (ready()) return;
  read_more();
  scan();
}

void line_reader::take(std::string& line, std::size_t len) {
  line.assign(part_, 0, std::min(len, record_len));
  ++lines_;
  drop();
}

void line_reader::drop() {
  part_.clear();
  total_ = 0;
  prev_cr_ = false;
  ended_ = ending::none;
}

line_reader::got line_reader::next(std::string& line, bool console) {
  for (;;) {
    scan();
    if (ended_ == ending::lf) {
      take(line, total_ - (prev_cr_ ? 1 : 0));
      return got::line;
    }
    if (ended_ == ending::cut) {
      if (console) {
        drop();
        line.clear();
        return got::end;
      }
      cut_line_ = lines_ + 1;
      take(line, total_);
      return got::line;
    }
    if (ended_ == ending::ctrl_z) {
      if (!console) break;
      drop();
      line.clear();
      return got::end;
    }
    // Every byte read so far is taken.
    if (failed_errno_ != 0) {
      drop();
      line.clear();
      errno = failed_errno_;
      return got::failure;
    }
    if (at_end_) break;
    read_more();
  }
  // The end of the stream: a last line without LF keeps a CR at its end.
  if (total_ == 0) {
    drop();
    line.clear();
    return got::end;
  }
  take(line, total_);
  return got::line;
}

bool line_reader::text_after_ctrl_z() {
  if (ctrl_z_line_ == 0) return false;
  auto blank = [](char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == ctrl_z;
  };
  // The bytes behind the Ctrl-Z that are looked at, those read with it
  // first.
  std::size_t left = look_ahead;
  const std::size_t had = std::min(after_z_.size(), left);
  for (std::size_t i = 0; i < had; ++i)
    if (!blank(after_z_[i])) return true;
  left -= had;
  after_z_.clear();
  if (failed_errno_ != 0) return false;
  char tmp[chunk];
  while (left > 0) {
    const ssize_t n = src_(tmp, std::min(left, sizeof tmp));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i)
      if (!blank(tmp[i])) return true;
    left -= static_cast<std::size_t>(n);
  }
  return false;
}

std::string line_reader::rest(std::size_t max) {
  std::string out;
  if (ended_ != ending::ctrl_z) {
    out.assign(buf_, pos_, std::min(buf_.size() - pos_, max));
    char tmp[chunk];
    while (out.size() < max && !at_end_ && failed_errno_ == 0) {
      const ssize_t n = src_(tmp, std::min(max - out.size(), sizeof tmp));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out.append(tmp, static_cast<std::size_t>(n));
    }
  }
  drop();
  buf_.clear();
  pos_ = 0;
  at_end_ = true;
  return out;
}
