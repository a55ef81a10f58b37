// Slow, plain restatements of how lines and fixed-column fields are read and
// of the Enter wait's rule, for the unit tests and the fuzz targets to hold
// the real readers against. Nothing here shares code with recio/ but the
// result codes and the record length.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "recio/infield.h"
#include "recio/record.h"

namespace ref {

// The lines of a byte stream. `avail` bytes can be read; after them the
// stream ends, or fails when `fails`. Ends with `ended` true at the end of
// the stream (or a Ctrl-Z), false after a failure.
struct split_result {
  std::vector<std::string> lines;
  bool ended = true;
};

inline split_result split_lines(std::string_view data, bool console,
                                bool fails) {
  split_result r;
  std::string cur;
  bool have = false;  // cur holds characters of an unfinished line
  for (std::size_t i = 0;; ++i) {
    if (i == data.size()) {
      if (fails) {
        r.ended = false;  // an unfinished line is lost with the failure
      } else if (have) {
        if (cur.size() > record_len) cur.resize(record_len);
        r.lines.push_back(cur);
      }
      return r;
    }
    const char c = data[i];
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      if (cur.size() > record_len) cur.resize(record_len);
      r.lines.push_back(cur);
      cur.clear();
      have = false;
      continue;
    }
    if (c == 0x1a) {
      if (!console && have) {
        if (cur.size() > record_len) cur.resize(record_len);
        r.lines.push_back(cur);
      }
      return r;
    }
    cur.push_back(c);
    have = true;
  }
}

inline std::string unblank(std::string_view f) {
  std::string s;
  for (char c : f)
    if (c != ' ') s.push_back(c);
  return s;
}

inline bool digit(char c) { return c >= '0' && c <= '9'; }

inline rd iw(std::string_view field, int32_t& v) {
  std::string s = unblank(field);
  if (s.empty()) {
    v = 0;
    return rd::ok;
  }
  bool neg = false;
  std::size_t i = 0;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return rd::error;
  for (std::size_t k = i; k < s.size(); ++k)
    if (!digit(s[k])) return rd::error;
  while (i + 1 < s.size() && s[i] == '0') ++i;
  std::string mag = s.substr(i);
  if (mag.size() > 10) return rd::overflow;
  long long m = std::stoll(mag);
  long long val = neg ? -m : m;
  if (val < INT32_MIN || val > INT32_MAX) return rd::overflow;
  v = int32_t(val);
  return rd::ok;
}

// The field rewritten as a C number, handed to strtod.
inline rd fwd(std::string_view field, int d, double& v) {
  std::string s = unblank(field);
  if (s.empty()) {
    v = 0.0;
    return rd::ok;
  }
  std::size_t i = 0;
  std::string sign;
  if (s[i] == '+' || s[i] == '-') sign = s[i++];
  std::string ip, fp;
  bool point = false;
  while (i < s.size() && digit(s[i])) ip += s[i++];
  if (i < s.size() && s[i] == '.') {
    point = true;
    ++i;
    while (i < s.size() && digit(s[i])) fp += s[i++];
  }
  if (ip.empty() && fp.empty()) return rd::error;
  std::string expo;
  if (i < s.size()) {
    const char c = s[i];
    const bool letter =
        c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q';
    if (letter) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) expo += s[i++];
    } else if (c == '+' || c == '-') {
      expo += s[i++];
    } else {
      return rd::error;
    }
    std::size_t start = i;
    while (i < s.size() && digit(s[i])) expo += s[i++];
    if (i == start || i != s.size()) return rd::error;
  }
  std::string text = sign;
  if (point) {
    text += (ip.empty() ? "0" : ip) + "." + (fp.empty() ? "0" : fp);
  } else if (ip.size() > std::size_t(d)) {
    text += ip.substr(0, ip.size() - d) + "." + ip.substr(ip.size() - d);
  } else {
    text += "0." + std::string(d - ip.size(), '0') + ip;
  }
  if (!expo.empty()) text += "e" + expo;
  errno = 0;
  const double x = std::strtod(text.c_str(), nullptr);
  if (std::isinf(x)) return rd::overflow;
  v = x;
  return rd::ok;
}

// Accepts an answer to the Enter wait.
inline bool wait_accepts(std::string_view line) {
  return line.empty() || line[0] == ' ' || digit(line[0]);
}

}  // namespace ref
