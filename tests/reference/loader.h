// A plain restatement of the element table's rules, one record at a time,
// on the bytes of an ELEMENT.DAT: what the loader leaves in elem, nel and
// dcls, and how it ends (returns, refuses the table with its message, or a
// fatal diagnostic). The unit tests and the fuzz targets hold fit/loader
// against it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/state.h"
#include "recio/stop.h"
#include "tests/reference/fields.h"

namespace ref {

struct load_outcome {
  int status = -1;   // -1: the loader returned
  std::string text;  // console: the whole message, or a diagnostic's prefix
  fit_state st;      // elem, dcls, nel
};

// The table rules, one record at a time.
inline void load(std::string_view file, load_outcome& o) {
  fit_state& s = o.st;
  const auto refuse = [&](const char* msg) {
    o.status = exit_refused;
    o.text = std::string(msg) + "\r\n";
  };
  const std::vector<std::string> lines = split_lines(file, false, false).lines;
  std::size_t next = 0;
  s.nel = 0;
  int icls = 10;
  for (;;) {
    s.nel += 1;
    if (s.nel > 10) return refuse("Too many elements in ELEMENT.DAT!");
    if (next == lines.size()) break;
    std::string line = lines[next++];
    line.resize(record_len, ' ');
    const std::string_view v(line);
    int32_t ielno = 0;
    if (iw(v.substr(0, 2), ielno) != rd::ok) break;
    bool readable = true;
    for (int c = 1; c <= 3 && readable; ++c) {
      readable =
          fwd(v.substr(2 + 10 * (c - 1), 10), 3, s.elem(s.nel, c)) == rd::ok;
    }
    if (!readable || ielno == 0) break;
    const double r = s.elem(s.nel, col_diameter) + 0.5;
    if (!(r > -2147483649.0 && r < 2147483648.0)) {
      o.status = exit_fatal;
      o.text = "*ERR* KO-06 ";
      return;
    }
    const int kdia = int(r);
    if (kdia < 1 || kdia > 32) {
      return refuse("Element diameter out of range in ELEMENT.DAT!");
    }
    if (s.dcls(kdia) == 0) {
      s.dcls(kdia) = icls++;
      if (icls > 15) return refuse("TOO MANY ELEMENT DIAMETERS");
    }
    if (ielno != s.nel) {
      return refuse("Elements not in correct order in ELEMENT.DAT!");
    }
  }
  s.nel -= 1;
}

}  // namespace ref
