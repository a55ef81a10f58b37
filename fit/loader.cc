#include <algorithm>
#include <cstdio>
#include <string>

#include "fit/fit.h"
#include "state/state.h"
#include "recio/console.h"
#include "recio/edit.h"
#include "recio/elementdat.h"
#include "recio/guard.h"
#include "recio/infield.h"
#include "recio/lines.h"
#include "recio/stop.h"
#include "recio/units.h"

namespace {

constexpr int element_unit = 33;
// The bytes some editors put before the first line of a UTF-8 file.
constexpr char utf8_bom[] = "\xEF\xBB\xBF";
constexpr char element_file[] = "ELEMENT.DAT";

// A record that could not be read: the field that failed (index into
// element_columns), how, and the line it came from.
struct unreadable {
  int field = 0;
  rd why = rd::ok;
  std::string line;
};

[[noreturn]] void refuse(const char* message) {
  con_write(free_record().text(message));
  normal_stop(exit_refused);
}

// Reads one (I2,3F10.3) record into ielno and row n of elem. Anything but ok
// ends the table; bad tells which field failed. line is the record read.
rd read_element(int32_t& ielno, int n, unreadable& bad, std::string& line) {
  line.clear();
  if (!read_line(element_unit, line)) return rd::eof;
  double* const values[element_values] = {&fs.elem(n, col_diameter),
                                          &fs.elem(n, col_length),
                                          &fs.elem(n, col_frequency)};
  int failed = 0;
  const rd r = read_element_record(line, ielno, values, failed);
  if (r != rd::ok) bad = {failed, r, line};
  return r;
}

// How far after a terminating record the file is looked at for lines that
// would have been read as elements.
constexpr std::size_t look_after_end = 65536;

// Whether a line reads as an element: an element number 1 to 10 and three
// numbers, by the rules of the table's own records.
bool reads_as_element(const std::string& line) {
  int32_t n = 0;
  double v[element_values] = {};
  double* const values[element_values] = {&v[0], &v[1], &v[2]};
  int failed = 0;
  return read_element_record(line, n, values, failed) == rd::ok && n >= 1 &&
         n <= max_rows;
}

// The lines after a terminating record that read as elements, in what
// remains of the file (a regular file only, and only its first
// look_after_end bytes, whole lines).
long elements_after_end() {
  std::string rest = unit_rest(element_unit, look_after_end);
  if (rest.size() == look_after_end) {
    const std::size_t lf = rest.rfind('\n');
    rest.resize(lf == std::string::npos ? 0 : lf + 1);
  }
  std::size_t at = 0;
  line_reader lines([&](char* buf, std::size_t size) -> ssize_t {
    const std::size_t n = std::min(size, rest.size() - at);
    rest.copy(buf, n, at);
    at += n;
    return static_cast<ssize_t>(n);
  });
  long count = 0;
  std::string line;
  while (lines.next(line, false) == line_reader::got::line)
    if (reads_as_element(line)) ++count;
  return count;
}

// What ended the table at a record with element number 0.
std::string terminator_text(const std::string& line) {
  if (line.find_first_not_of(' ') == std::string::npos)
    return "a blank line ends the table";
  if (line.substr(0, 2).find_first_not_of(' ') == std::string::npos)
    return "the element number (columns 1-2) is blank, which ends the table";
  return "the element number 0 ends the table";
}

std::string elements(int32_t n) {
  return std::to_string(n) + (n == 1 ? " element" : " elements");
}

// The table is cut short where the user may not expect it: one line on
// standard error, which is not part of the run's console records.
void note(long line, const std::string& what, int32_t loaded) {
  con_note(element_note_head + std::to_string(line) + ": " + what + " (" +
           elements(loaded) + " loaded)");
}

// What could not be read in a record, in plain words.
std::string unreadable_text(const unreadable& bad) {
  const element_column& f = element_columns[bad.field];
  const std::string name = std::string("the ") + f.name + " field";
  if (bad.why == rd::overflow) return name + " holds a number too large";
  const std::string text =
      bad.line.size() > f.first ? bad.line.substr(f.first, f.width) : "";
  if (text.find('\t') != std::string::npos) return "a tab in " + name;
  if (text.find(',') != std::string::npos) return "a comma in " + name;
  return name + " cannot be read";
}

}  // namespace

void loadel() {
  traced t("loadel");
  open_unit(element_unit, element_file, true);
  fs.nel = 0;
  int32_t icls = first_class;
  unreadable bad;      // the record that ended the table, if one did
  std::string line;    // the last record read
  long after_end = 0;  // element lines after a terminating record
  long ctrl_z = 0;     // the line of a Ctrl-Z with text behind it
  bool cut = false;    // the last line read was cut at its length limit
  for (int i = 1; i <= max_diameter; ++i) fs.dcls(i) = 0;
  for (;;) {
    fs.nel = fs.nel + 1;
    // The count is raised before each read: a tenth record without a
    // terminator already stops the run.
    if (fs.nel > max_rows) refuse("Too many elements in ELEMENT.DAT!");
    int32_t ielno = 0;
    const rd r = read_element(ielno, fs.nel, bad, line);
    if (r == rd::eof) {
      bool text_after = false;
      ctrl_z = unit_ctrl_z(element_unit, text_after);
      if (!text_after) ctrl_z = 0;
    }
    if (r != rd::ok) break;
    // A line too long to have been read whole is no element: the table
    // ends before it.
    if (ielno != 0 && unit_cut_line(element_unit) != 0) {
      cut = true;
      break;
    }
    if (ielno == 0) {
      after_end = elements_after_end();
      break;
    }
    const double dia = fs.elem(fs.nel, col_diameter);
    // A diameter too large for an integer ends the run here, before the
    // range check.
    gint(dia + 0.5, "rounding the diameter");
    const std::optional<int32_t> kdia = diameter_slot(dia);
    if (!kdia) refuse("Element diameter out of range in ELEMENT.DAT!");
    if (fs.dcls(*kdia) == 0) {
      fs.dcls(*kdia) = icls;
      icls = icls + 1;
      // A sixth diameter took a class number past the last.
      if (icls > last_class + 1) refuse("TOO MANY ELEMENT DIAMETERS");
    }
    if (ielno != fs.nel)
      refuse("Elements not in correct order in ELEMENT.DAT!");
  }
  close_unit(element_unit);
  fs.nel = fs.nel - 1;
  // The read of row nel + 1 took line nel + 1.
  if (bad.why != rd::ok && fs.nel == 0 && bad.line.starts_with(utf8_bom)) {
    // An editor's mark, invisible in most of them: name it.
    note(1,
         "a UTF-8 byte-order mark (bytes EF BB BF) starts the file, so " +
             unreadable_text(bad) +
             "; the table ends before it: save ELEMENT.DAT without the mark",
         fs.nel);
  } else if (bad.why != rd::ok) {
    note(fs.nel + 1, unreadable_text(bad) + "; the table ends before it",
         fs.nel);
  } else if (cut) {
    note(fs.nel + 1,
         "a line longer than 1 MiB (" +
             std::to_string(line_reader::longest_line) +
             " characters); the table ends before it, and the rest of the "
             "file was not read",
         fs.nel);
  } else if (after_end != 0) {
    note(fs.nel + 1,
         terminator_text(line) + "; " + std::to_string(after_end) +
             (after_end == 1 ? " line after it that reads as an element was"
                             : " lines after it that read as elements were") +
             " not read",
         fs.nel);
  } else if (ctrl_z != 0) {
    note(ctrl_z,
         "a Ctrl-Z (end-of-file mark) ends the file there; the lines after "
         "it were not read",
         fs.nel);
  }
}
