#include "recio/lines.h"

#include <cerrno>
#include <utility>

namespace {
constexpr char ctrl_z = 0x1a;
constexpr std::size_t chunk = 16384;
}  // namespace

line_reader::line_reader(source src) : src_(std::move(src)) {}

bool line_reader::ready() const {
  if (at_end_ || failed_errno_ != 0) return true;
  for (std::size_t i = pos_; i < buf_.size(); ++i) {
    if (buf_[i] == '\n' || buf_[i] == ctrl_z) return true;
  }
  return false;
}

void line_reader::fill() {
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

line_reader::got line_reader::next(std::string& line, bool console) {
  line.clear();
  std::size_t total = 0;  // characters of this line, kept or not
  bool prev_cr = false;   // the last character was a CR
  for (;;) {
    if (pos_ >= buf_.size()) {
      if (failed_errno_ != 0) {
        errno = failed_errno_;
        return got::failure;
      }
      if (at_end_) break;
      fill();
      continue;
    }
    char c = buf_[pos_++];
    if (c == '\n') {
      std::size_t len = total - (prev_cr ? 1 : 0);
      line.resize(len < record_len ? len : record_len);
      ++lines_;
      return got::line;
    }
    if (c == ctrl_z) {
      // Nothing after a Ctrl-Z is ever read as a line.
      at_end_ = true;
      ctrl_z_line_ = lines_ + 1;
      if (!console) after_z_.assign(buf_, pos_, std::string::npos);
      buf_.clear();
      pos_ = 0;
      if (console) return got::end;
      break;
    }
    ++total;
    prev_cr = c == '\r';
    // One character beyond the limit is kept, so that a CR right before the
    // LF can still be dropped before the line is cut to its limit.
    if (line.size() <= record_len) line.push_back(c);
  }
  if (total == 0) return got::end;
  line.resize(total < record_len ? total : record_len);
  ++lines_;
  return got::line;
}

bool line_reader::text_after_ctrl_z() {
  if (ctrl_z_line_ == 0) return false;
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0' ||
           c == ctrl_z;
  };
  for (char c : after_z_)
    if (!blank(c)) return true;
  after_z_.clear();
  if (failed_errno_ != 0) return false;
  char tmp[chunk];
  for (;;) {
    ssize_t n = src_(tmp, sizeof tmp);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i)
      if (!blank(tmp[i])) return true;
  }
}
