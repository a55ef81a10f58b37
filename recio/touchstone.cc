/*
 * Parses Touchstone sweep files into frequencies and S-parameters. touchstone_read loads a
 * size-limited file and touchstone_parse hands its bytes to a parser that walks them line by line.
 * Each line is checked for stray bytes, stripped of its '!' comment, and dispatched as a bracketed
 * keyword, the '#' option line, reference impedances or numeric data. Values gather in values_
 * until a record is whole; end_record then converts Y or Z to S and appends it to out_. Every
 * refusal throws touchstone_error, and finish runs the whole-file checks.
 */
#include "recio/touchstone.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "recio/numconv.h"

namespace {

using cplx = std::complex<double>;

enum class kind { s, y, z };
enum class form { ri, ma, db };

// Compares two words ignoring ASCII letter case only; the lengths must match first.
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Splits on blanks, tabs and carriage returns, so CRLF line ends leave no stray word and runs of
// separators give no empty words.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string hex_byte(unsigned char c) {
  static const char digits[] = "0123456789abcdef";
  return std::string("0x") + digits[c >> 4] + digits[c & 15];
}

// A pair of values as a complex number.
cplx pair_value(form f, double a, double b) {
  // RI pairs are real and imaginary parts; MA and DB pairs are a magnitude, linear or in decibels
  // of 20 log10, and an angle in degrees converted to radians.
  if (f == form::ri) return {a, b};
  const double rad = b * (3.14159265358979323846 / 180.0);
  const double mag = f == form::ma ? a : std::pow(10.0, a / 20.0);
  return {mag * std::cos(rad), mag * std::sin(rad)};
}

// Holds all parse state for one file; its flags record which section the current line falls in and
// which prerequisites have been met, so each take_ method can enforce the file's order.
class parser {
 public:
  parser(std::string_view name, std::string_view bytes)
      : name_(name), bytes_(bytes), ports_(touchstone_ports_of(name)) {}

  // Lines end at '\n' and are counted from 1 for messages; reading stops after [End], so nothing
  // after it is looked at, and finish runs even for empty text.
  touchstone_sweep run() {
    std::size_t pos = 0;
    while (pos < bytes_.size()) {
      std::size_t end = bytes_.find('\n', pos);
      if (end == std::string_view::npos) end = bytes_.size();
      ++line_;
      take_line(bytes_.substr(pos, end - pos));
      pos = end + 1;
      if (ended_) break;
    }
    finish();
    return std::move(out_);
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw touchstone_error(std::string(name_) + ": line " +
                           std::to_string(line_) + ": " + why);
  }
  [[noreturn]] void fail_file(const std::string& why) const {
    throw touchstone_error(std::string(name_) + ": " + why);
  }

  void take_line(std::string_view raw) {
    if (raw.size() > touchstone_max_line)
      fail("longer than " + std::to_string(touchstone_max_line) +
           " bytes: no Touchstone line is that long");
    // With no '!' bang is npos, so every byte counts as outside a comment and the whole line is
    // kept as text.
    const std::size_t bang = raw.find('!');
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const auto c = static_cast<unsigned char>(raw[i]);
      // Control bytes other than tab and carriage return, and DEL, are refused anywhere on the
      // line; bytes from 0x80 up only before the comment mark.
      if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7f)
        fail("the byte " + hex_byte(c) + " is no text: not a Touchstone file");
      if (c >= 0x80 && i < bang)
        fail("the byte " + hex_byte(c) +
             " outside a comment: not a Touchstone file");
    }
    std::string_view text = raw.substr(0, bang);
    const auto w = words(text);
    if (w.empty()) return;
    // Inside [Begin Information] every line is skipped until [End Information].
    if (in_info_) {
      if (w[0].front() == '[' && keyword(text) == "end information")
        in_info_ = false;
      return;
    }
    // In the noise section only keywords are looked at, so [End] is still found and the noise
    // values are ignored.
    if (in_noise_) {
      if (w[0].front() == '[') take_keyword(text);
      return;
    }
    if (w[0].front() == '[') return take_keyword(text);
    if (w[0].front() == '#') return take_options(text);
    // While [Reference] still awaits impedances, following lines supply them before any data.
    if (pending_refs_ > 0) return take_references(w);
    take_data(w);
  }

  // The keyword of a line that starts with '[', in lower case with single
  // blanks; rest_ gets what follows it.
  std::string keyword(std::string_view text) {
    // Keyword matching is thus insensitive to letter case and to spacing inside the brackets.
    const std::size_t open = text.find('[');
    const std::size_t close = text.find(']', open);
    if (close == std::string_view::npos) fail("a '[' without its ']'");
    std::string key;
    for (const auto w : words(text.substr(open + 1, close - open - 1))) {
      if (!key.empty()) key += ' ';
      for (char c : w) key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    rest_ = words(text.substr(close + 1));
    return key;
  }

  long whole_number(std::string_view what) {
    if (rest_.size() != 1) fail(std::string(what) + " needs one whole number");
    long v = 0;
    // The bound before each multiply keeps v near a billion at most, far inside long; any
    // non-digit, a sign included, is refused.
    for (char c : rest_[0]) {
      if (c < '0' || c > '9' || v > 100000000)
        fail(std::string(what) + ": '" + std::string(rest_[0]) +
             "' is not a whole number");
      v = v * 10 + (c - '0');
    }
    return v;
  }

  void take_keyword(std::string_view text) {
    const std::string key = keyword(text);
    if (key == "version") {
      if (seen_content_) fail("[Version] must be the file's first line");
      if (rest_.size() != 1 || (rest_[0] != "2.0" && rest_[0] != "2.1"))
        fail("[Version] " + (rest_.empty() ? "" : std::string(rest_[0])) +
             ": only versions 1, 2.0 and 2.1 are read");
      version2_ = true;
      seen_content_ = true;
      return;
    }
    seen_content_ = true;
    // Without a leading [Version] the file is version 1, which has no other keywords.
    if (!version2_)
      fail("[" + key + "] in a version 1 file ([Version] 2.0 comes first)");
    if (in_noise_) {
      if (key == "end") ended_ = true;
      return;
    }
    if (key == "begin information") {
      in_info_ = true;
    } else if (key == "number of ports") {
      const long n = whole_number("[Number of Ports]");
      if (n != 1 && n != 2)
        fail("[Number of Ports] " + std::to_string(n) +
             ": only one- and two-port files are read");
      // ports_ starts from the extension, and zero means the name gave no count, so any keyword
      // count is then taken.
      if (ports_ != 0 && ports_ != n)
        fail("[Number of Ports] " + std::to_string(n) +
             " in a file named for " + std::to_string(ports_) +
             (ports_ == 1 ? " port" : " ports"));
      ports_ = int(n);
      ports_keyword_ = true;
    } else if (key == "two-port data order") {
      if (rest_.size() == 1 && rest_[0] == "12_21") {
        order_12_21_ = true;
      } else if (rest_.size() == 1 && rest_[0] == "21_12") {
        order_12_21_ = false;
      } else {
        fail("[Two-Port Data Order] must be 12_21 or 21_12");
      }
      order_seen_ = true;
    } else if (key == "number of frequencies") {
      frequencies_ = whole_number("[Number of Frequencies]");
      if (frequencies_ < 1) fail("[Number of Frequencies] must be 1 or more");
    } else if (key == "reference") {
      if (!ports_keyword_) fail("[Reference] before [Number of Ports]");
      // Impedances may follow on the same line or on later ones; pending_refs_ counts down to zero
      // as each arrives.
      pending_refs_ = ports_;
      take_references(rest_);
    } else if (key == "matrix format") {
      if (rest_.size() != 1 || !same_word(rest_[0], "full"))
        fail("[Matrix Format]: only Full is read");
    } else if (key == "network data") {
      // Data may begin only once the options, port count, two-port data order, frequency count and
      // every reference impedance are known.
      if (!options_) fail("[Network Data] before the option line");
      if (!ports_keyword_) fail("[Network Data] before [Number of Ports]");
      if (ports_ == 2 && !order_seen_)
        fail("a two-port file needs [Two-Port Data Order]");
      if (frequencies_ == 0)
        fail("[Network Data] before [Number of Frequencies]");
      if (pending_refs_ > 0) fail("[Reference] gives too few impedances");
      in_data_ = true;
    } else if (key == "noise data" || key == "number of noise frequencies") {
      if (key == "noise data") {
        // Closes the last network record, so an incomplete one is reported before the noise
        // section is skipped.
        end_record();
        in_noise_ = true;
      }
    } else if (key == "end") {
      ended_ = true;
    } else {
      fail("[" + key + "] is not read here");
    }
  }

  double number(std::string_view w, const char* what) {
    double v = 0;
    const auto r = parse_general(w.data(), w.data() + w.size(), v);
    if (r.ec == std::errc::result_out_of_range)
      fail(std::string(what) + " '" + std::string(w) + "' is out of range");
    // The word is accepted only when the parse consumed all of it.
    if (r.ec != std::errc() || r.ptr != w.data() + w.size())
      fail(std::string(what) + " '" + std::string(w) + "' is not a number");
    if (!std::isfinite(v))
      fail(std::string(what) + " '" + std::string(w) +
           "' is not a finite number");
    return v;
  }

  void take_references(const std::vector<std::string_view>& w) {
    // Checked before any value is taken, so a too-long list fails with none of it stored.
    if (w.size() > std::size_t(pending_refs_))
      fail("[Reference] gives more impedances than ports");
    for (const auto x : w) {
      const double r = number(x, "the reference impedance");
      if (!(r > 0)) fail("a reference impedance must be above zero");
      refs_.push_back(r);
      --pending_refs_;
    }
    // Once every port has an impedance they must all be equal, since the sweep keeps a single
    // reference.
    if (pending_refs_ == 0) {
      for (double r : refs_)
        if (r != refs_[0])
          fail("ports of different reference impedances are not read");
      out_.reference = refs_[0];
    }
  }

  void take_options(std::string_view text) {
    // Option words may come in any order and case, each of unit, parameter, format and R at most
    // once; whatever is not given keeps its default of GHz, S, MA and 50 ohms.
    seen_content_ = true;
    if (options_) fail("a second option line");
    options_ = true;
    const auto w = words(text.substr(text.find('#') + 1));
    bool unit = false, par = false, fmt = false, ref = false;
    auto once = [&](bool& seen, std::string_view what) {
      if (seen)
        fail("the option line gives the " + std::string(what) + " twice");
      seen = true;
    };
    for (std::size_t i = 0; i < w.size(); ++i) {
      const auto x = w[i];
      static const struct {
        const char* word;
        double mult;
      } units[] = {{"hz", 1}, {"khz", 1e3}, {"mhz", 1e6}, {"ghz", 1e9}};
      bool known = false;
      for (const auto& u : units)
        if (same_word(x, u.word)) {
          once(unit, "frequency unit");
          mult_ = u.mult;
          known = true;
        }
      if (known) continue;
      if (same_word(x, "s") || same_word(x, "y") || same_word(x, "z")) {
        once(par, "parameter");
        kind_ = same_word(x, "s")   ? kind::s
                : same_word(x, "y") ? kind::y
                                    : kind::z;
      } else if (same_word(x, "g") || same_word(x, "h")) {
        fail(std::string(x) + "-parameters are not read (only S, Y and Z)");
      } else if (same_word(x, "ri") || same_word(x, "ma") ||
                 same_word(x, "db")) {
        once(fmt, "format");
        form_ = same_word(x, "ri")   ? form::ri
                : same_word(x, "ma") ? form::ma
                                     : form::db;
      } else if (same_word(x, "r")) {
        once(ref, "reference");
        // R takes the next word as its impedance, so the loop index skips past it.
        if (i + 1 == w.size()) fail("the option line's R needs an impedance");
        const double r = number(w[++i], "the reference impedance");
        if (!(r > 0)) fail("a reference impedance must be above zero");
        out_.reference = r;
      } else {
        fail("'" + std::string(x) +
             "' on the option line is no unit (Hz, kHz, MHz, GHz), "
             "parameter (S, Y, Z), format (RI, MA, DB) or R n");
      }
    }
  }

  void take_data(const std::vector<std::string_view>& w) {
    seen_content_ = true;
    if (version2_ && !in_data_) fail("data before [Network Data]");
    if (!options_) fail("data before the option line (# ...)");
    if (ports_ == 0)
      fail("no port count: a version 1 file must be named .s1p or .s2p");
    if (ports_ != 1 && ports_ != 2)
      fail("a " + std::to_string(ports_) +
           "-port file: only .s1p and .s2p are read");
    // A record is the frequency and one pair per matrix entry: 3 values for one port, 9 for two.
    const std::size_t per = 1 + 2 * std::size_t(ports_ * ports_);
    if (values_.empty()) {
      // A two-port version 1 file's noise parameters follow its network
      // data: five values a line, from a frequency not above the last.
      if (!version2_ && ports_ == 2 && w.size() == 5 && !out_.hz.empty() &&
          number(w[0], "the frequency") * mult_ <= out_.hz.back()) {
        in_noise_ = true;
        return;
      }
      // A record's first line holds the frequency and whole pairs, so its count is odd and no
      // larger than the record.
      if (w.size() % 2 != 1 || w.size() > per)
        fail(std::to_string(w.size()) + " values where a " +
             std::to_string(ports_) + "-port record " +
             (ports_ == 1 ? "has 3 (the frequency and one pair)"
                          : "starts (the frequency and up to four pairs)"));
      record_line_ = line_;
    } else if (w.size() % 2 != 0 || values_.size() + w.size() > per) {
      fail(std::to_string(w.size()) +
           " values on a continuation line: the record begun on line " +
           std::to_string(record_line_) + " has " + std::to_string(per) +
           " in all");
    }
    for (const auto x : w)
      values_.push_back(
          number(x, values_.empty() ? "the frequency" : "the value"));
    // A full record is converted at once; a partial one waits for more lines, and finish or [Noise
    // Data] refuses it if none complete it.
    if (values_.size() == per) end_record();
  }

  void end_record() {
    if (values_.empty()) return;
    const std::size_t per = 1 + 2 * std::size_t(ports_ * ports_);
    if (values_.size() != per) {
      line_ = record_line_;
      fail("the record starting here is incomplete (" +
           std::to_string(values_.size()) + " of " + std::to_string(per) +
           " values)");
    }
    // line_ is set to the record's first line while its frequency is checked so that messages
    // point there, then restored.
    const double hz = values_[0] * mult_;
    const long here = line_;
    line_ = record_line_;
    if (!(hz >= 0) || !std::isfinite(hz))
      fail("the frequency is negative or out of range");
    if (!out_.hz.empty() && !(hz > out_.hz.back()))
      fail("the frequency is not above the one before (line " +
           std::to_string(out_.line.back()) + ")");
    line_ = here;
    const double r = out_.reference;
    if (ports_ == 1) {
      cplx v = pair_value(form_, values_[1], values_[2]);
      // Version 2.0 gives Y and Z in siemens and ohms, version 1 normalised.
      if (version2_ && kind_ == kind::z) v /= r;
      if (version2_ && kind_ == kind::y) v *= r;
      // With normalised z or y these are the one-port reflection formulas; S data pass through
      // unchanged.
      if (kind_ == kind::z) v = (v - 1.0) / (v + 1.0);
      if (kind_ == kind::y) v = (1.0 - v) / (1.0 + v);
      out_.s11.push_back(v);
    } else {
      cplx m[4];
      for (int k = 0; k < 4; ++k)
        m[k] = pair_value(form_, values_[1 + 2 * k], values_[2 + 2 * k]);
      // m: 11, then 21 and 12 in the file's order, then 22.
      cplx a = m[0], c = m[1], b = m[2], d = m[3];
      // In 12_21 order the file gives 12 before 21, so the swap keeps c as 21 and b as 12; version
      // 1 always gives 21 first.
      if (version2_ && order_12_21_) std::swap(b, c);
      if (version2_ && kind_ != kind::s) {
        const double k = kind_ == kind::z ? 1.0 / r : r;
        a *= k, b *= k, c *= k, d *= k;
      }
      if (kind_ == kind::s) {
        out_.s11.push_back(a);
        out_.s21.push_back(c);
      } else if (kind_ == kind::z) {  // S = (z - 1)(z + 1)^-1
        // den is the determinant of Z + I; only the first column of the S matrix, S11 and S21, is
        // kept.
        const cplx den = (a + 1.0) * (d + 1.0) - b * c;
        out_.s11.push_back(((a - 1.0) * (d + 1.0) - b * c) / den);
        out_.s21.push_back(2.0 * c / den);
      } else {  // S = (1 - y)(1 + y)^-1
        const cplx den = (1.0 + a) * (1.0 + d) - b * c;
        out_.s11.push_back(((1.0 - a) * (1.0 + d) + b * c) / den);
        out_.s21.push_back(-2.0 * c / den);
      }
    }
    const auto finite = [](cplx v) {
      return std::isfinite(v.real()) && std::isfinite(v.imag());
    };
    // A zero determinant yields non-finite values, refused at the record's first line before its
    // frequency is stored.
    if (!finite(out_.s11.back()) || (ports_ == 2 && !finite(out_.s21.back()))) {
      line_ = record_line_;
      fail("these values give no finite S (a singular network)");
    }
    out_.hz.push_back(hz);
    out_.line.push_back(record_line_);
    values_.clear();
  }

  // Whole-file checks in order: a pending record, emptiness, version 2's [End] and frequency
  // count, then the option line and at least one record.
  void finish() {
    end_record();
    if (!seen_content_) fail_file("empty: no option line and no data");
    if (version2_) {
      if (!ended_) fail_file("no [End]: the file may be cut short");
      if (long(out_.hz.size()) != frequencies_)
        fail_file("[Number of Frequencies] says " +
                  std::to_string(frequencies_) + ", the data give " +
                  std::to_string(out_.hz.size()));
    }
    if (!options_) fail_file("no option line (# ...)");
    if (out_.hz.empty()) fail_file("no data");
    out_.ports = ports_;
  }

  // name_ and bytes_ view the caller's strings, which must outlive the parser; rest_ holds views
  // into bytes_.
  std::string_view name_, bytes_;
  int ports_;
  long line_ = 0, record_line_ = 0, frequencies_ = 0;
  bool version2_ = false, seen_content_ = false, options_ = false;
  bool ports_keyword_ = false, order_seen_ = false, order_12_21_ = false;
  bool in_data_ = false, in_info_ = false, in_noise_ = false, ended_ = false;
  int pending_refs_ = 0;
  std::vector<double> refs_;
  std::vector<std::string_view> rest_;
  double mult_ = 1e9;
  kind kind_ = kind::s;
  form form_ = form::ma;
  // The values of the record being read; record_line_ is the line it began on.
  std::vector<double> values_;
  touchstone_sweep out_;
};

}  // namespace

int touchstone_ports_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return 0;
  const std::string_view ext = name.substr(dot + 1);
  if (ext.size() < 3 || (ext.front() != 's' && ext.front() != 'S') ||
      (ext.back() != 'p' && ext.back() != 'P'))
    return 0;
  int n = 0;
  for (char c : ext.substr(1, ext.size() - 2)) {
    if (c < '0' || c > '9' || n > 1000) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

touchstone_sweep touchstone_parse(std::string_view name,
                                  std::string_view bytes) {
  return parser(name, bytes).run();
}

touchstone_sweep touchstone_read(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(
      std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f)
    throw touchstone_error(path + ": cannot be read (" + std::strerror(errno) +
                           ")");
  std::string bytes;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
    // The limit is checked before appending, so no more than touchstone_max_bytes is ever held;
    // the whole file is read before parsing so lines may cross chunk boundaries.
    if (bytes.size() + n > touchstone_max_bytes)
      throw touchstone_error(path + ": larger than " +
                             std::to_string(touchstone_max_bytes >> 20) +
                             " MiB: no sweep is that large");
    bytes.append(buf, n);
  }
  // fread returning zero means either end of file or an error, so ferror tells them apart.
  if (std::ferror(f.get()))
    throw touchstone_error(path + ": cannot be read (a read failed)");
  return touchstone_parse(path, bytes);
}
