/*
 * Parses spreadsheet-like text into an import_table of element rows held in thousandths, and
 * renders that table as ELEMENT.DAT bytes and as a listing. import_rows splits the text into lines
 * and picks one layout for the whole file with layout_of. It splits each line into cells and reads
 * an optional header that maps cells to columns and units. A reader then checks each data row in
 * order, carrying two things from row to row: the first decimal mark met and the diameter classes
 * found so far. The first error ends the parse with one message naming its line; conversion and
 * sweep notes collect in table.notes instead.
 */
#include "fit/import_rows.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "recio/element_record.h"
#include "recio/numtext.h"
#include "recio/thousandths.h"
#include "state/state.h"

namespace {

// columns is the count of the four named columns and sizes column_name and the seen flags.
enum column { col_n, col_d, col_l, col_f, columns };

constexpr const char* column_name[columns] = {"element number", "diameter",
                                              "length", "frequency"};

// The units a column may be given in; the first is its own (ELEMENT.DAT's):
// factor takes a value in the unit to thousandths of the own unit.
struct unit {
  const char* name;
  uint32_t factor;
};
// The first entry of each table is the column's own unit, with factor 1000. For example, "2.5" in
// cm is 2.5 × 10000 = 25000 thousandths of a millimetre, which is 25 mm; one kHz, with factor 1,
// is one thousandth of a MHz.
constexpr unit length_units[] = {
    {"mm", 1000}, {"cm", 10000}, {"m", 1000000}, {"in", 25400}};
constexpr unit frequency_units[] = {
    {"MHz", 1000}, {"kHz", 1}, {"GHz", 1000000}};

// Only ASCII letters are lowered, so any other byte is compared as it stands.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// A cell made of nothing but blanks gives an empty string.
std::string trim(std::string_view s, const char* blanks = " \t") {
  const std::size_t a = s.find_first_not_of(blanks);
  if (a == std::string_view::npos) return {};
  const std::size_t b = s.find_last_not_of(blanks);
  return std::string(s.substr(a, b - a + 1));
}

// A cell as quoted in a message: at most 24 characters, control bytes and
// anything beyond ASCII shown as '?', so that no message carries binary.
std::string quoted(std::string_view cell) {
  std::string s;
  for (const char c : cell.substr(0, 24)) s += (c >= ' ' && c <= '~') ? c : '?';
  return "\"" + s + (cell.size() > 24 ? "...\"" : "\"");
}

// A file name as shown: control bytes as '?'.
std::string printable(std::string_view name) {
  // Unlike quoted, this keeps bytes above 0x7f and does not shorten the text.
  std::string s(name);
  for (char& c : s)
    if (uint8_t(c) < ' ' || c == '\x7f') c = '?';
  return s;
}

// line is the 1-based line in the source text. It is kept because blank lines are dropped later,
// so a row's position no longer gives its line.
struct line_cells {
  long line = 0;
  std::vector<std::string> cells;
};

// How the cells of a row are set apart.
enum class layout { whitespace, comma, semicolon, tab };

// Tabs win (a spreadsheet's copy), then semicolons, then commas, each
// looked for outside quotes; otherwise blanks.
layout layout_of(const std::vector<std::string_view>& lines) {
  // The quote state starts fresh on each line. One separator anywhere decides for every line: a
  // single tab outside quotes makes the whole file tab-separated.
  bool tab = false, semicolon = false, comma = false;
  for (const std::string_view l : lines) {
    bool quote = false;
    for (const char c : l) {
      if (c == '"') quote = !quote;
      if (quote) continue;
      tab |= c == '\t';
      semicolon |= c == ';';
      comma |= c == ',';
    }
  }
  return tab         ? layout::tab
         : semicolon ? layout::semicolon
         : comma     ? layout::comma
                     : layout::whitespace;
}

// Splits one line into cells. A delimited cell may be quoted, with "" for
// a quote inside it. Returns an empty string or why the line cannot be
// split.
std::string split(std::string_view l, layout how,
                  std::vector<std::string>& cells) {
  cells.clear();
  // Only spaces separate here, and a run of them counts as one. Quotes have no meaning in this
  // layout, so a quoted cell keeps its quotes.
  if (how == layout::whitespace) {
    std::size_t i = 0;
    for (;;) {
      i = l.find_first_not_of(' ', i);
      if (i == std::string_view::npos) break;
      const std::size_t e = std::min(l.find(' ', i), l.size());
      cells.emplace_back(l.substr(i, e - i));
      i = e;
    }
    return {};
  }
  const char sep = how == layout::tab         ? '\t'
                   : how == layout::semicolon ? ';'
                                              : ',';
  // In tab layout only spaces are trimmed, since the tab is the separator; otherwise both spaces
  // and tabs are trimmed.
  const char* blanks = how == layout::tab ? " " : " \t";
  std::size_t i = 0;
  for (;;) {
    // Leading blanks are skipped first, so a quote that follows blanks still opens a quoted cell.
    while (i < l.size() && l[i] != sep &&
           std::string_view(blanks).find(l[i]) != std::string_view::npos)
      ++i;
    std::string cell;
    if (i < l.size() && l[i] == '"') {
      ++i;
      for (;;) {
        if (i >= l.size()) return "a quote that is not closed";
        if (l[i] == '"') {
          if (i + 1 < l.size() && l[i + 1] == '"') {
            cell += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cell += l[i++];
      }
      // Only blanks may come between the closing quote and the next separator: "a" b is refused.
      const std::size_t e = std::min(l.find(sep, i), l.size());
      if (!trim(l.substr(i, e - i), blanks).empty())
        return "text after the closing quote of cell " +
               std::to_string(cells.size() + 1);
      cells.push_back(trim(cell, blanks));
      i = e;
    } else {
      const std::size_t e = std::min(l.find(sep, i), l.size());
      cells.push_back(trim(l.substr(i, e - i), blanks));
      i = e;
    }
    // A line that ends in a separator gives a last empty cell: "1,2," gives "1", "2", "". An empty
    // line gives one empty cell, and import_rows then drops both.
    if (i >= l.size()) break;
    ++i;  // the separator
  }
  return {};
}

// A header cell: the column it names and the unit it gives (nullptr: the
// column's own). Returns an empty string or why it names no column.
std::string header_cell(const std::string& cell, int& col, const unit*& u) {
  // Matching is done on the lowered text, so "Diameter [MM]" names the diameter in mm.
  const std::string s = lower(cell);
  std::string name = s, unit_name;
  bool has_unit = false;
  const char close = s.empty() ? 0 : s.back();
  // A unit at the end in brackets or parentheses wins over an underscore: "d [mm]" gives "d" and
  // "mm", and "length_cm" gives "length" and "cm". An underscore that is not followed by a known
  // unit therefore fails.
  if (close == ']' || close == ')') {
    const std::size_t open = s.rfind(close == ']' ? '[' : '(');
    if (open == std::string::npos) return "not a column's name";
    name = trim(s.substr(0, open));
    // The length s.size() - open - 2 leaves out both the opening and the closing bracket.
    unit_name = trim(s.substr(open + 1, s.size() - open - 2));
    has_unit = true;
  } else if (const std::size_t us = s.rfind('_'); us != std::string::npos) {
    name = s.substr(0, us);
    unit_name = s.substr(us + 1);
    has_unit = true;
  }
  static const struct {
    const char* name;
    int col;
  } names[] = {{"n", col_n},    {"no", col_n},       {"element", col_n},
               {"d", col_d},    {"dia", col_d},      {"diameter", col_d},
               {"l", col_l},    {"length", col_l},   {"f", col_f},
               {"freq", col_f}, {"frequency", col_f}};
  col = -1;
  for (const auto& n : names)
    if (name == n.name) col = n.col;
  if (col < 0)
    return "not a column's name (element number: n, no, element; diameter: "
           "d, dia, diameter; length: l, length; frequency: f, freq, "
           "frequency; a unit may follow in brackets or after _)";
  u = nullptr;
  if (!has_unit) return {};
  if (col == col_n) return "the element number takes no unit";
  const unit* first = col == col_f ? frequency_units : length_units;
  const std::size_t count =
      col == col_f ? std::size(frequency_units) : std::size(length_units);
  // Unit names are compared in lower case against the tables, so "KHZ" matches kHz.
  for (std::size_t i = 0; i < count; ++i)
    if (unit_name == lower(first[i].name)) u = &first[i];
  if (u == nullptr)
    return col == col_f ? "the frequency's unit is one of kHz, MHz, GHz"
                        : std::string("the ") + column_name[col] +
                              "'s unit is one of mm, cm, m, in";
  return {};
}

bool sweep_name(const std::string& cell) {
  const std::string s = lower(cell);
  for (const char* ext : {".s1p", ".s2p", ".ts"}) {
    const std::size_t n = std::char_traits<char>::length(ext);
    if (s.size() > n && s.compare(s.size() - n, n, ext) == 0) return true;
  }
  return false;
}

std::string join(const std::string& folder, const std::string& name) {
  const bool absolute =
      name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':');
  if (absolute || folder.empty()) return name;
  const char last = folder.back();
  return folder + (last == '/' || last == '\\' ? "" : "/") + name;
}

// Holds what is checked across rows: the file's decimal mark with the line that set it, and the
// diameter classes seen so far. folder_ and sweep_ are references, so a reader must not outlive
// the arguments it was built from.
class reader {
 public:
  reader(const std::string& folder, const resonance_reader& sweep, layout how)
      : folder_(folder), sweep_(sweep), how_(how) {}

  // One row's cells into a table row: cols[i] is the column of cell i.
  std::string row(const line_cells& r, const std::vector<int>& cols,
                  const std::vector<const unit*>& units, import_table& t) {
    import_row out;
    out.line = r.line;
    // number is the row's position, so a file without an element number column numbers its rows 1,
    // 2, 3, and so on. When the column is present, number() only checks that the cell equals this
    // position.
    out.number = int(t.rows.size()) + 1;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const int c = cols[i];
      const std::string& cell = r.cells[i];
      std::string why;
      if (cell.empty()) {
        why = "the cell is empty";
      } else if (c == col_n) {
        why = number(cell, out.number);
      } else {
        int64_t& v = c == col_d   ? out.diameter
                     : c == col_l ? out.length
                                  : out.frequency;
        why = value(r.line, c, cell, units[i], v, t);
        // The diameter class is checked only after the value has been read and converted to
        // thousandths.
        if (why.empty() && c == col_d) why = diameter(v);
      }
      // The first failing cell ends the row, and the row is not added to the table.
      if (!why.empty())
        return "line " + std::to_string(r.line) + ", " + column_name[c] + ": " +
               why;
    }
    t.rows.push_back(out);
    return {};
  }

 private:
  std::string number(const std::string& cell, int want) {
    // A leading '+' and leading zeros are allowed: "007" reads as 7. More than two significant
    // digits are refused before stoi is called, so stoi never sees a large number.
    const std::string s = cell[0] == '+' ? cell.substr(1) : cell;
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos)
      return quoted(cell) + " is not a whole number";
    const std::size_t lead = std::min(s.find_first_not_of('0'), s.size());
    if (s.size() - lead > 2 || std::stoi("0" + s.substr(lead)) != want)
      return quoted(cell) + " where " + std::to_string(want) +
             " comes next: the elements are numbered 1, 2, 3, ... in order";
    return {};
  }

  // The decimal mark the file uses: the first one met, on every number.
  std::string mark_of(const std::string& cell, long line, char& mark) {
    const bool point = cell.find('.') != std::string::npos;
    const bool comma = cell.find(',') != std::string::npos;
    // Each cell's mark is decided alone: a comma with no point reads as a decimal comma. A cell
    // with no mark sets nothing and checks nothing.
    mark = comma && !point ? ',' : '.';
    if (!point && !comma) return {};
    if (comma && !point && how_ != layout::semicolon && how_ != layout::tab)
      return quoted(cell) +
             " has a decimal comma, which a file whose cells are set apart "
             "by commas or blanks cannot use: separate them by semicolons "
             "or tabs, or write decimal points";
    if (point && comma) return {};  // read_decimal says it is no number
    // The first cell that has a mark fixes it for the file. A later cell with the other mark is
    // refused, and the message names the line that set the first one.
    if (mark_ == 0) {
      mark_ = mark;
      mark_line_ = line;
    } else if (mark != mark_) {
      return quoted(cell) + " has a decimal " +
             (mark == ',' ? "comma" : "point") + " where line " +
             std::to_string(mark_line_) + " has a decimal " +
             (mark_ == ',' ? "comma" : "point") +
             ": use one decimal mark throughout";
    }
    return {};
  }

  std::string value(long line, int c, const std::string& cell, const unit* u,
                    int64_t& v, import_table& t) {
    const unit& own = c == col_f ? frequency_units[0] : length_units[0];
    const unit& given = u ? *u : own;
    // The sweep file name is tested before any number is read, and only in the frequency column.
    if (c == col_f && sweep_name(cell)) return resonance(line, cell, v, t);
    char mark = '.';
    std::string why = mark_of(cell, line, mark);
    if (!why.empty()) return why;
    decimal_text d;
    if (!read_decimal(cell, mark, d)) {
      decimal_text e;
      // This second reading, with the last argument true, only chooses the message: a cell that
      // reads that way but not the plain way is reported as having an exponent.
      if (read_decimal(cell, mark, e, true))
        return quoted(cell) + " has an exponent: write the number out";
      return quoted(cell) + " is not a number";
    }
    // A minus sign is refused only when d.digits is not empty; otherwise the sign passes, and the
    // count below decides.
    if (d.negative && !d.digits.empty()) return quoted(cell) + " is below zero";
    thousandths th;
    if (!to_thousandths(d, given.factor, element_field_max, th))
      return too_large(cell, own);
    // When the unit was converted and digits were given, the message shows the exact converted
    // value, so that the rounding to zero can be seen.
    if (th.count == 0)
      return quoted(cell) + (u && u != &own && !d.digits.empty()
                                 ? " is " + th.exact_text + " " + own.name +
                                       ", which rounds to zero"
                                 : " is zero");
    // A value in the column's own unit must be exact to three decimals and is never rounded. A
    // converted value may be rounded, and the note below records it.
    if (&given == &own) {
      if (!th.exact)
        return quoted(cell) +
               " has more than three decimals: the column "
               "keeps 0.001 " +
               own.name +
               "; round it yourself, so that nothing is rounded unseen";
    } else {
      t.notes.push_back(
          "line " + std::to_string(line) + ", " + column_name[c] + ": " + cell +
          " " + given.name + " = " + th.exact_text + " " + own.name +
          (th.exact ? " (converted)"
                    : ", rounded to " + thousandths_text(th.count) + " " +
                          own.name));
    }
    v = th.count;
    return {};
  }

  static std::string too_large(const std::string& cell, const unit& own) {
    return quoted(cell) + " is too large for its 10 columns (at most " +
           thousandths_text(element_field_max) + " " + own.name + ")";
  }

  std::string resonance(long line, const std::string& cell, int64_t& v,
                        import_table& t) {
    // A resonance_reader that tests false, as import_command passes by default, means sweep names
    // are refused.
    if (!sweep_)
      return quoted(cell) +
             " names a sweep, and this elemfit reads no sweep files";
    sweep_resonance r;
    // A relative sweep name is resolved against the row file's folder; an absolute one, or one
    // with a drive letter, is used as it stands.
    const std::string why = sweep_(join(folder_, cell), r);
    const std::string name = printable(cell);
    if (!why.empty()) return name + ": " + why;
    const std::string at =
        "line " + std::to_string(line) + ", frequency: " + name + ": ";
    for (const std::string& w : r.warnings) t.notes.push_back(at + w);
    // The negated comparison also catches a NaN.
    if (!(r.mhz > 0) || !std::isfinite(r.mhz))
      return name + ": the resonance found is no frequency above zero";
    // The shortest round-trip text is read with exponents allowed and converted with factor 1000
    // to thousandths of a MHz. Unlike a typed value, an inexact result is rounded and noted, not
    // refused.
    const std::string shortest = shortest_round_trip(r.mhz);
    decimal_text d;
    thousandths th;
    if (!read_decimal(shortest, '.', d, true) ||
        !to_thousandths(d, 1000, element_field_max, th))
      return name + ": the resonance found is too large for the column";
    if (th.count == 0) return name + ": the resonance found rounds to zero";
    t.notes.push_back(
        at + "resonance " + th.exact_text + " MHz" +
        (r.how.empty() ? "" : " " + r.how) +
        (th.exact ? ""
                  : ", rounded to " + thousandths_text(th.count) + " MHz"));
    v = th.count;
    return {};
  }

  std::string diameter(int64_t v) {
    // The value goes from thousandths to millimetres: 10000 becomes 10.0.
    const std::optional<int32_t> slot = diameter_slot(double(v) / 1000);
    if (!slot)
      return thousandths_text(v) +
             " mm is outside the diameters elemfit reads (0.5 to below 32.5 "
             "mm)";
    if (std::find(slots_.begin(), slots_.end(), *slot) != slots_.end())
      return {};
    // A new class is refused once slots_ holds last_class - first_class + 1 classes. A diameter
    // whose class has been seen before always passes.
    if (slots_.size() == std::size_t(last_class - first_class + 1)) {
      std::string have;
      for (const int32_t s : slots_)
        have += (have.empty() ? "" : ", ") + std::to_string(s);
      return thousandths_text(v) +
             " mm is a sixth diameter class (diameters "
             "are classed by whole millimetres; the rows before have " +
             have + " mm): elemfit fits at most five";
    }
    slots_.push_back(*slot);
    return {};
  }

  const std::string& folder_;
  const resonance_reader& sweep_;
  layout how_;
  char mark_ = 0;
  long mark_line_ = 0;
  std::vector<int32_t> slots_;
};

}  // namespace

std::string import_rows(std::string_view text, const std::string& folder,
                        const resonance_reader& sweep, import_table& table) {
  table = import_table{};
  // A UTF-8 byte order mark at the start is dropped.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Lines end in LF, CR LF or CR alone.
  std::vector<std::string_view> lines;
  // The loop runs while i <= size, so text that ends in a line break gives a last empty line:
  // "a\r\nb\n" gives "a", "b", "". CR LF counts as one break.
  for (std::size_t i = 0; i <= text.size();) {
    const std::size_t e = std::min(text.find_first_of("\r\n", i), text.size());
    lines.push_back(text.substr(i, e - i));
    if (e == text.size()) break;
    i = e +
        (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n' ? 2 : 1);
  }
  const layout how = layout_of(lines);

  std::vector<line_cells> rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    line_cells r;
    r.line = long(i) + 1;
    const std::string why = split(lines[i], how, r.cells);
    if (!why.empty()) return "line " + std::to_string(r.line) + ": " + why;
    while (!r.cells.empty() && r.cells.back().empty()) r.cells.pop_back();
    if (!r.cells.empty()) rows.push_back(std::move(r));
  }
  if (rows.empty()) return "the file holds no rows";

  // The header, when the first row's first cell is no number.
  std::vector<int> cols;
  std::vector<const unit*> units;
  std::size_t first = 0;
  decimal_text probe;
  const std::string& lead = rows[0].cells[0];
  // The row is taken as a header when its first cell reads as a number under neither decimal mark.
  const bool header =
      !read_decimal(lead, '.', probe) && !read_decimal(lead, ',', probe);
  const std::string at1 = "line " + std::to_string(rows[0].line);
  if (header) {
    first = 1;
    // Between blanks, a unit in brackets is a cell of its own: it belongs
    // to the name before it ("d [mm]").
    if (how == layout::whitespace) {
      std::vector<std::string>& h = rows[0].cells;
      for (std::size_t i = 1; i < h.size();) {
        // Cells in whitespace layout are never empty, so h[i][0] exists. "d [mm] l [mm]" becomes
        // "d [mm]" and "l [mm]".
        if (h[i][0] == '[' || h[i][0] == '(') {
          h[i - 1] += " " + h[i];
          h.erase(h.begin() + long(i));
        } else {
          ++i;
        }
      }
    }
    bool seen[columns] = {};
    for (const std::string& cell : rows[0].cells) {
      int c = -1;
      const unit* u = nullptr;
      if (cell.empty()) return at1 + ", header: a cell is empty";
      const std::string why = header_cell(cell, c, u);
      if (!why.empty()) return at1 + ", header: " + quoted(cell) + " is " + why;
      if (seen[c])
        return at1 + ", header: " + quoted(cell) + " names the " +
               column_name[c] + " a second time";
      seen[c] = true;
      cols.push_back(c);
      units.push_back(u);
    }
    // The element number column is optional; the other three columns are required.
    for (const int c : {col_d, col_l, col_f})
      if (!seen[c]) return at1 + ", header: no " + column_name[c] + " column";
  } else {
    const std::size_t n = rows[0].cells.size();
    if (n != 3 && n != 4)
      return at1 + ": " + std::to_string(n) + (n == 1 ? " cell" : " cells") +
             "; without a header a row holds element number, diameter, "
             "length, frequency, or diameter, length, frequency";
    if (n == 4) cols.push_back(col_n);
    for (const int c : {col_d, col_l, col_f}) cols.push_back(c);
    units.assign(cols.size(), nullptr);
  }

  reader read(folder, sweep, how);
  // At most max_rows - 1 rows are kept, the limit the message gives as nine.
  const std::size_t most = max_rows - 1;
  for (std::size_t i = first; i < rows.size(); ++i) {
    const line_cells& r = rows[i];
    const std::string at = "line " + std::to_string(r.line);
    if (table.rows.size() == most)
      return at + ": a tenth element; ELEMENT.DAT holds at most nine";
    // Each row must have exactly as many cells as the header or first row, counted after its
    // trailing empty cells are dropped.
    if (r.cells.size() != cols.size())
      return at + ": " + std::to_string(r.cells.size()) + " cells where " +
             (header ? "the header has " : "the first row has ") +
             std::to_string(cols.size());
    const std::string why = read.row(r, cols, units, table);
    if (!why.empty()) return why;
  }
  // A header with no data rows below it is refused as well.
  if (table.rows.empty()) return "the file holds a header and no rows";
  return {};
}

std::string import_file(const import_table& table) {
  std::string s;
  for (const import_row& r : table.rows)
    s += element_record(r.number, r.diameter, r.length, r.frequency);
  // element_table_end is appended after the last record.
  return s + element_table_end;
}

std::string import_listing(const import_table& table) {
  std::string s =
      " n  diameter    length frequency\n"
      "          mm        mm       MHz\n";
  for (const import_row& r : table.rows) {
    const std::string rec =
        element_record(r.number, r.diameter, r.length, r.frequency);
    // Each record loses its last two characters and gets '\n' instead, under the two header lines
    // printed above.
    s += rec.substr(0, rec.size() - 2) + "\n";
  }
  s += " 0\n";
  for (const std::string& n : table.notes) s += n + "\n";
  return s;
}
