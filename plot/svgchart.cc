#include "plot/svgchart.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "plot/replace_file.h"
#include "plot/surface.h"
#include "recio/console.h"
#include "recio/edit.h"
#include "state/fitstats.h"

namespace {

constexpr char svg_file[] = "FIT.SVG";

// Page and plot box, in SVG user units (pixels).
constexpr int page_w = 900, page_h = 640;
constexpr double box_l = 110, box_r = 860, box_t = 96, box_b = 500;

// Values beyond this are drawn at it, so no range computation overflows.
constexpr double value_cap = 1e300;
// Coordinates are held within this, far outside the page but finite.
constexpr double coord_cap = 1e5;

std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a);
}

// A decimal integer.
std::string int_text(int32_t v) { return trim(edit_iw(v, 12)); }

// x with d decimals; no point without decimals.
std::string fixed(double x, int d) {
  std::string f = trim(edit_fwd(x, 40, d));
  if (!f.empty() && f.back() == '.') f.pop_back();
  return f;
}

// A coordinate: two decimals, always finite.
std::string coord(double x) {
  if (!std::isfinite(x)) x = 0;
  x = std::clamp(x, -coord_cap, coord_cap);
  return fixed(x, 2);
}

// The digits of a free-form exponent field (d.dddD+eee), turned into the
// plain form d.ddde+e that scripts read, trailing zeros dropped.
std::string exponent_form(const std::string& free) {
  std::string f = trim(free);
  const std::size_t dpos = f.find('D');
  std::string mant = f.substr(0, dpos);
  std::string expo = dpos == std::string::npos ? "" : f.substr(dpos + 1);
  while (!mant.empty() && mant.back() == '0') mant.pop_back();
  if (!mant.empty() && mant.back() == '.') mant.pop_back();
  if (expo.empty()) return mant;
  const char sign = expo[0];
  std::string digits = expo.substr(1);
  while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
  return mant + "e" + (sign == '-' ? "-" : "") + digits;
}

// A number for scripts: 16 significant digits, the shortest plain text.
std::string full_number(double x) {
  if (!std::isfinite(x)) return "n/a";
  const double a = std::fabs(x);
  if (a != 0 && (a < 1e-6 || a >= 1e15)) return exponent_form(free_real(x));
  const int e = a == 0 ? 0 : int(std::floor(std::log10(a)));
  std::string f = fixed(x, std::max(0, 15 - e));
  if (f.find('.') != std::string::npos) {
    while (f.back() == '0') f.pop_back();
    if (f.back() == '.') f.pop_back();
  }
  return f;
}

// A number for people with d decimals; huge ones in exponent form.
std::string shown(double x, int d) {
  if (!std::isfinite(x)) return "n/a";
  if (std::fabs(x) >= 1e12) {
    std::string e = exponent_form(free_real(x));
    // Keep four decimals of the mantissa.
    const std::size_t p = e.find('.'), ep = e.find('e');
    if (p != std::string::npos && ep != std::string::npos && ep - p > 5) {
      e.erase(p + 5, ep - p - 5);
    }
    return e;
  }
  return fixed(x, d);
}

// A tick value m * 10^k written exactly from its integer parts: plain
// decimals for moderate values, d.ddde+k beyond them.
std::string tick_text(int64_t m, int k, bool exp_form) {
  if (m == 0) return "0";
  const bool neg = m < 0;
  std::string digits = int_text(int32_t(neg ? -m : m));
  std::string s;
  if (exp_form) {
    const int e = k + int(digits.size()) - 1;
    std::string rest = digits.substr(1);
    while (!rest.empty() && rest.back() == '0') rest.pop_back();
    s = digits.substr(0, 1) + (rest.empty() ? "" : "." + rest) + "e" +
        (e < 0 ? "-" + int_text(-e) : int_text(e));
  } else if (k >= 0) {
    s = digits + std::string(std::size_t(k), '0');
  } else {
    const std::size_t dec = std::size_t(-k);
    if (digits.size() <= dec) digits.insert(0, dec - digits.size() + 1, '0');
    s = digits.substr(0, digits.size() - dec) + "." +
        digits.substr(digits.size() - dec);
  }
  return neg ? "-" + s : s;
}

// One axis: the range it shows and its round ticks.
struct axis {
  double lo = 0, hi = 1;
  struct tick {
    double value;
    std::string text;
  };
  std::vector<tick> ticks;

  // The range covers every value with a margin; a range that is a single
  // value gets a width around it.
  axis(std::vector<double> vals, double empty_lo, double empty_hi) {
    if (vals.empty()) {
      vals = {empty_lo, empty_hi};
    }
    double a = value_cap, b = -value_cap;
    for (double v : vals) {
      if (!std::isfinite(v)) continue;
      v = std::clamp(v, -value_cap, value_cap);
      a = std::min(a, v);
      b = std::max(b, v);
    }
    if (a > b) a = b = 0;
    const double mag = std::max(std::fabs(a), std::fabs(b));
    double span = b - a;
    // A range narrower than a ten-thousandth of its values (or one of
    // numbers next to nothing) gets a width whose round ticks stay short.
    if (span <= mag * 1e-4 || span < 1e-100) {
      span = mag > 1e-100 ? mag * 0.2 : 1.0;
    }
    const double mid = a / 2 + b / 2;
    lo = mid - span * 0.56;
    hi = mid + span * 0.56;
    if (lo > a) lo = a;
    if (hi < b) hi = b;

    // About six intervals of 1, 2 or 5 times a power of ten.
    const double raw = (hi / 6 - lo / 6);
    int k = int(std::floor(std::log10(raw)));
    const double f = raw / std::pow(10.0, k);
    int nice = f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10;
    if (nice == 10) {
      nice = 1;
      ++k;
    }
    const double unit = std::pow(10.0, std::abs(k));
    auto value_of = [&](int64_t m) {
      return k >= 0 ? double(m) * unit : double(m) / unit;
    };
    const double step = value_of(nice);
    const int64_t first = int64_t(std::ceil(lo / step));
    const int64_t last = int64_t(std::floor(hi / step));
    bool exp_form = k < -4;
    for (int64_t i = first; i <= last; ++i) {
      if (std::fabs(value_of(i * nice)) >= 1e6) exp_form = true;
    }
    for (int64_t i = first; i <= last && ticks.size() < 30; ++i) {
      ticks.push_back({value_of(i * nice), tick_text(i * nice, k, exp_form)});
    }
  }

  // Where value v lies between p0 (at lo) and p1 (at hi).
  double at(double v, double p0, double p1) const {
    if (!std::isfinite(v)) v = v > 0 ? value_cap : -value_cap;
    v = std::clamp(v, -value_cap, value_cap);
    const double t = (v / 2 - lo / 2) / (hi / 2 - lo / 2);
    return p0 + t * (p1 - p0);
  }
};

std::string colour(int index) {
  static const char hex[] = "0123456789abcdef";
  std::string s = "#";
  for (int c = 0; c < 3; ++c) {
    const uint8_t v = surf_palette[index & 15][c];
    s += hex[v >> 4];
    s += hex[v & 15];
  }
  return s;
}

// The class colour of a diameter in mm, by the loader's rounding; dark grey
// for a diameter without a class.
std::string class_colour(const fit_state& s, double dia) {
  const double r = dia + 0.5;
  if (r >= 1 && r < 33) {
    const int m = int(r);
    if (s.dcls(m) != 0) return colour(s.dcls(m));
  }
  return colour(8);
}

// A plus sign of 13 units with bars 5 units wide, centred on the origin.
constexpr char plus_path[] =
    "M-2.5,-6.5h5v4h4v5h-4v4h-5v-4h-4v-5h4z";
constexpr char outline[] = "#202020";

}  // namespace

std::string svg_chart(const fit_state& s) {
  const int n = std::clamp(s.nel, 0, 10);
  std::vector<double> lengths, errors;  // mm; kHz, model minus measured
  for (int k = 1; k <= n; ++k) {
    lengths.push_back(s.elem(k, 2));
    errors.push_back((s.fmodel(k) - s.elem(k, 3)) * 1000.0);
  }
  std::vector<double> with_zero = errors;
  with_zero.push_back(0.0);
  const axis ax(lengths, 0.0, 2000.0);
  const axis ay(errors.empty() ? errors : with_zero, -100.0, 100.0);
  auto px = [&](double v) { return ax.at(v, box_l, box_r); };
  auto py = [&](double v) { return ay.at(v, box_b, box_t); };

  const fit_stats st = fit_statistics(s);
  const std::optional<double> se = st.se;
  const std::optional<double> rms = st.rms;
  const double p1 = s.par(1);

  std::string o;
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  o += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + int_text(page_w) +
       "\" height=\"" + int_text(page_h) + "\" viewBox=\"0 0 " +
       int_text(page_w) + " " + int_text(page_h) +
       "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"13\">\n";
  o += "<title>elemfit: frequency error of each element against its length"
       "</title>\n";
  o += "<metadata>\n";
  o += "elements=" + int_text(n) + "\n";
  o += "p1=" + full_number(p1) + "\n";
  o += "p1_standard_error=" + (se ? full_number(*se) : "n/a") + "\n";
  o += "rms_mhz=" + (rms ? full_number(*rms) : "n/a") + "\n";
  o += "</metadata>\n";
  o += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  o += "<text x=\"" + coord(box_l) +
       "\" y=\"30\" font-size=\"17\" font-weight=\"bold\">"
       "Frequency error of each element after the fit</text>\n";

  // Grid and ticks.
  const std::string bx0 = coord(box_l), bx1 = coord(box_r);
  const std::string by0 = coord(box_t), by1 = coord(box_b);
  o += "<g class=\"x-ticks\" stroke=\"#d8d8d8\">\n";
  for (const axis::tick& t : ax.ticks) {
    const std::string x = coord(px(t.value));
    o += "<line class=\"tick\" x1=\"" + x + "\" y1=\"" + by0 + "\" x2=\"" + x +
         "\" y2=\"" + by1 + "\"/>\n";
    o += "<text class=\"tick-label\" x=\"" + x + "\" y=\"" +
         coord(box_b + 20) + "\" text-anchor=\"middle\" stroke=\"none\" "
         "fill=\"#202020\">" + t.text + "</text>\n";
  }
  o += "</g>\n";
  o += "<g class=\"y-ticks\" stroke=\"#d8d8d8\">\n";
  for (const axis::tick& t : ay.ticks) {
    const std::string y = coord(py(t.value));
    o += "<line class=\"tick\" x1=\"" + bx0 + "\" y1=\"" + y + "\" x2=\"" +
         bx1 + "\" y2=\"" + y + "\"/>\n";
    o += "<text class=\"tick-label\" x=\"" + coord(box_l - 8) + "\" y=\"" +
         coord(py(t.value) + 4.5) + "\" text-anchor=\"end\" stroke=\"none\" "
         "fill=\"#202020\">" + t.text + "</text>\n";
  }
  o += "</g>\n";
  o += "<rect x=\"" + bx0 + "\" y=\"" + by0 + "\" width=\"" +
       coord(box_r - box_l) + "\" height=\"" + coord(box_b - box_t) +
       "\" fill=\"none\" stroke=\"#404040\"/>\n";

  // The zero line: model equals measured.
  const std::string y0 = coord(py(0.0));
  o += "<line class=\"zero-line\" x1=\"" + bx0 + "\" y1=\"" + y0 + "\" x2=\"" +
       bx1 + "\" y2=\"" + y0 + "\" stroke=\"#707070\" stroke-width=\"1.5\"/>\n";
  // Its label goes to the first corner, right or left, above or below the
  // line, where no marker or element number covers it.
  constexpr double label_w = 130, label_h = 14;
  struct place {
    double x, baseline;
    bool right;
  };
  const double zy = py(0.0);
  const place places[] = {{box_r - 6, zy - 5, true},
                          {box_l + 6, zy - 5, false},
                          {box_r - 6, zy + 16, true},
                          {box_l + 6, zy + 16, false}};
  place at = places[0];
  for (const place& p : places) {
    const double x0 = p.right ? p.x - label_w : p.x;
    const double y0 = p.baseline - label_h + 2;
    bool free = true;
    for (int k = 1; k <= n; ++k) {
      const double mx = px(lengths[k - 1]), my = py(errors[k - 1]);
      // The marker and its number reach from (mx - 7, my - 18) to
      // (mx + 22, my + 7).
      if (mx + 22 > x0 && mx - 7 < x0 + label_w && my + 7 > y0 &&
          my - 18 < y0 + label_h) {
        free = false;
      }
    }
    if (free) {
      at = p;
      break;
    }
  }
  o += "<text class=\"zero-label\" x=\"" + coord(at.x) + "\" y=\"" +
       coord(at.baseline) + "\" text-anchor=\"" +
       (at.right ? "end" : "start") + "\" fill=\"#505050\" "
       "font-size=\"12\">0: model = measured</text>\n";

  // Axis titles.
  o += "<text class=\"x-title\" x=\"" + coord((box_l + box_r) / 2) +
       "\" y=\"" + coord(box_b + 44) + "\" text-anchor=\"middle\">"
       "Length (mm)</text>\n";
  o += "<text class=\"y-title\" transform=\"translate(30," +
       coord((box_t + box_b) / 2) + ") rotate(-90)\" text-anchor=\"middle\">"
       "Frequency error: model \u2212 measured (kHz)</text>\n";

  // Legend: the diameter classes in ascending diameter, as on the screen.
  o += "<g class=\"legend\">\n";
  double lx = box_l;
  for (int32_t i = 1; i <= 32; ++i) {
    if (s.dcls(i) == 0) continue;
    o += "<path transform=\"translate(" + coord(lx + 7) + "," + coord(64) +
         ")\" d=\"" + plus_path + "\" fill=\"" + colour(s.dcls(i)) +
         "\" stroke=\"" + outline + "\"/>\n";
    o += "<text class=\"legend-label\" x=\"" + coord(lx + 18) +
         "\" y=\"" + coord(68.5) + "\">" + int_text(i) + " mm</text>\n";
    lx += 82;
  }
  o += "</g>\n";

  // Markers in table order, each with its element number.
  o += "<g class=\"markers\">\n";
  for (int k = 1; k <= n; ++k) {
    const double x = px(lengths[k - 1]), y = py(errors[k - 1]);
    o += "<path class=\"marker\" transform=\"translate(" + coord(x) + "," +
         coord(y) + ")\" d=\"" + plus_path + "\" fill=\"" +
         class_colour(s, s.elem(k, 1)) + "\" stroke=\"" + outline + "\"/>\n";
    o += "<text class=\"element-label\" x=\"" + coord(x + 8) + "\" y=\"" +
         coord(y - 7) + "\" font-size=\"11\" fill=\"" + outline + "\">" +
         int_text(k) + "</text>\n";
  }
  o += "</g>\n";

  // Caption. p1 and its standard error to the second significant digit of
  // the error.
  int d = 8;
  if (se && *se > 0) {
    d = std::clamp(1 - int(std::floor(std::log10(*se))), 0, 15);
  }
  std::string caption = int_text(n) + (n == 1 ? " element" : " elements");
  caption += "; p1 = " + shown(p1, d) + " m \u00b1 " +
             (se ? shown(*se, d) + " m" : std::string("n/a")) +
             " (standard error)";
  caption += "; RMS error = " + (rms ? shown(*rms, 4) + " MHz" : "n/a");
  o += "<text class=\"caption\" x=\"" + coord(box_l) + "\" y=\"" +
       coord(page_h - 40) + "\" font-size=\"14\">" + caption + "</text>\n";
  o += "</svg>\n";
  return o;
}

bool svg_save() {
  const std::string text = svg_chart(fs);
  const std::string err = replace_file(svg_file, [&](FILE* fp) {
    if (std::fwrite(text.data(), 1, text.size(), fp) != text.size()) {
      return std::string(std::strerror(errno));
    }
    return std::string();
  });
  if (err.empty()) return true;
  con_note(std::string("elemfit: ") + svg_file + " not saved: " + err);
  return false;
}
