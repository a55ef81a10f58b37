#include "plot/svgchart.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "plot/replace_file.h"
#include "plot/surface.h"
#include "recio/console.h"
#include "recio/edit.h"
#include "plot/svgaxis.h"
#include "plot/svgcaption.h"
#include "plot/svglayout.h"
#include "plot/svgmarks.h"
#include "plot/svgtext.h"
#include "state/fitstats.h"

namespace {

constexpr char svg_file[] = "FIT.SVG";

// Page and plot box, in SVG user units (pixels). The page grows downward
// when the caption needs more than four lines.
constexpr int page_w = 900, min_page_h = 640;
constexpr double box_l = 110, box_r = 860, box_t = 96, box_b = 500;

// An outlier drawn at the plot's edge sits in a strip of this height,
// outside the scale of the others, its centre this far from the edge.
constexpr double strip = 44, strip_centre = 26;

// Sizes of the texts.
constexpr double title_size = 17, text_size = 13, label_size = 11,
                 zero_size = 12;
// Caption lines: their first baseline, spacing and longest line.
constexpr double caption_top = 572, caption_step = 17;
constexpr int caption_chars = 95;
constexpr double legend_y = 64, legend_step = 82;

constexpr char ink[] = "#202020";

constexpr char title_text[] = "Frequency error of each element after the fit";
constexpr char zero_text[] = "0: model = measured";

// A value printed with two decimals, read back: the coordinate as the page
// has it.
double on_page(double v) {
  const std::string t = coord(v);
  const bool neg = t[0] == '-';
  int64_t hundredths = 0;
  for (char c : t) {
    if (c >= '0' && c <= '9') hundredths = hundredths * 10 + (c - '0');
  }
  if (t.find('.') == std::string::npos) hundredths *= 100;
  const double v2 = double(hundredths) / 100.0;
  return neg ? -v2 : v2;
}

std::string attr(const char* name, double v) {
  return std::string(" ") + name + "=\"" + coord(v) + "\"";
}

const char* anchor_name(anchor a) {
  return a == anchor::start ? "start" : a == anchor::end ? "end" : "middle";
}

// A text element with x, y, font size and anchor on the element itself.
std::string text_el(const std::string& cls, const text_spot& s, double size,
                    const std::string& body, const std::string& extra = "") {
  std::string o = "<text class=\"" + cls + "\"" + attr("x", s.x) +
                  attr("y", s.y) + " font-size=\"" + fixed(size, 0) + "\"";
  if (s.a != anchor::start) o += std::string(" text-anchor=\"") +
                                 anchor_name(s.a) + "\"";
  return o + extra + ">" + body + "</text>\n";
}

// The frequency error axis: kHz while its ticks read in plain decimals of
// at most six characters, MHz beyond. It always spans 0 and +-1 kHz.
struct error_axis {
  axis ax;
  bool mhz = false;
  double unit() const { return mhz ? 0.001 : 1.0; }  // per kHz
};

error_axis make_error_axis(const std::vector<double>& khz) {
  std::vector<double> vals = khz;
  for (double v : {0.0, -1.0, 1.0}) vals.push_back(v);
  if (std::optional<axis> a = make_plain_axis(vals, -1.0, 1.0)) {
    return {*a, false};
  }
  for (double& v : vals) v = v / 1000.0;
  return {make_axis(vals, -0.001, 0.001), true};
}

// The error axis and the part of the plot it takes, and which elements
// stand at the plot's edge instead.
struct error_scale {
  error_axis ey;
  std::vector<bool> at_edge;
  double plot_t = box_t, plot_b = box_b;
};

// An outlier that leaves the others less than 100 pixels of the plot's
// height goes to a strip at the edge, and the others get the scale.
error_scale choose_error_scale(const std::vector<double>& khz,
                               const fit_stats& st) {
  error_scale sc{make_error_axis(khz), std::vector<bool>(khz.size(), false)};
  std::vector<double> others;
  for (std::size_t i = 0; i < khz.size(); ++i) {
    if (!st.outlier[i]) others.push_back(khz[i]);
  }
  if (st.outliers.empty() || others.empty()) return sc;
  double lo = INFINITY, hi = -INFINITY;
  for (double v : others) {
    const double y = sc.ey.ax.at(v * sc.ey.unit(), box_b, box_t);
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  if (hi - lo >= 100) return sc;
  const error_axis narrow = make_error_axis(others);
  error_scale out{narrow, sc.at_edge};
  bool any = false;
  for (std::size_t i = 0; i < khz.size(); ++i) {
    const double v = khz[i] * narrow.unit();
    if (!st.outlier[i] || (v <= narrow.ax.hi && v >= narrow.ax.lo)) continue;
    out.at_edge[i] = true;
    any = true;
    if (v > narrow.ax.hi) out.plot_t = box_t + strip;
    if (v < narrow.ax.lo) out.plot_b = box_b - strip;
  }
  return any ? out : sc;
}

// Outliers at the edge: an arrow out of the plot and the error beside it,
// both kept clear of by the labels that follow.
std::string edge_marks(const std::vector<int>& elements,
                       const std::vector<point>& centres,
                       const std::vector<double>& khz, label_layout& layout) {
  std::string o;
  for (int k : elements) {
    const point c = centres[std::size_t(k - 1)];
    const bool up = c.y < (box_t + box_b) / 2;
    const double tip = up ? box_t + 1 : box_b - 1;
    const double root = up ? c.y - marker_half - 1 : c.y + marker_half + 1;
    const double head = up ? tip + 7 : tip - 7;
    o += "<path class=\"clamp-arrow\" data-element=\"" + int_text(k) +
         "\" d=\"M" + coord(c.x) + "," + coord(root) + "V" + coord(head) +
         "M" + coord(c.x - 4) + "," + coord(head) + "L" + coord(c.x) + "," +
         coord(tip) + "L" + coord(c.x + 4) + "," + coord(head) +
         "Z\" stroke=\"" + ink + "\" fill=\"" + ink + "\"/>\n";
    layout.add_obstacle(
        {c.x - 5, std::min(tip, root), c.x + 5, std::max(tip, root)});
    const double v = khz[std::size_t(k - 1)];
    const std::string value =
        visible(std::fabs(v) < 1000 ? fixed(v, 1) + " kHz"
                                    : trimmed(v / 1000.0, 3) + " MHz");
    const int chars = text_chars(value);
    const double mid = (tip + root) / 2 + 0.28 * label_size;
    const text_spot tries[] = {
        {c.x + 7, mid, anchor::start},
        {c.x - 7, mid, anchor::end},
        {c.x + marker_half + 3, c.y + 0.28 * label_size, anchor::start},
        {c.x - marker_half - 3, c.y + 0.28 * label_size, anchor::end}};
    text_spot at = tries[0];
    for (const text_spot& t : tries) {
      if (layout.is_free(inflate(text_box(t, chars, label_size), 1))) {
        at = t;
        break;
      }
    }
    layout.add_obstacle(text_box(at, chars, label_size));
    o += text_el("clamp-value", at, label_size, value,
                 " data-element=\"" + int_text(k) + "\" fill=\"" + ink + "\"");
  }
  return o;
}

// The zero line's label at y: along the line, just above or below it, at
// the ends first; then a little farther off, clear of markers on the line;
// nothing when no place in the plot is free.
std::optional<text_spot> zero_label_spot(double zy, double plot_t,
                                         double plot_b,
                                         const label_layout& layout) {
  const int chars = text_chars(zero_text);
  for (double above : {5.0, 12.0}) {
    const double below = above + 9;
    for (double shift = 0; shift <= box_r - box_l; shift += 25) {
      const text_spot tries[] = {
          {box_r - 6 - shift, zy - above, anchor::end},
          {box_l + 6 + shift, zy - above, anchor::start},
          {box_r - 6 - shift, zy + below, anchor::end},
          {box_l + 6 + shift, zy + below, anchor::start}};
      for (const text_spot& t : tries) {
        const box b = text_box(t, chars, zero_size);
        if (b.x0 >= box_l && b.x1 <= box_r && b.y0 >= plot_t &&
            b.y1 <= plot_b && layout.is_free(inflate(b, 1))) {
          return t;
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string svg_chart(const fit_state& s) {
  const fit_stats st = fit_statistics(s);
  const int n = st.n;
  std::vector<double> lengths, errors;  // mm; kHz, model minus measured
  for (int k = 1; k <= n; ++k) {
    lengths.push_back(s.elem(k, col_length));
    errors.push_back((s.fmodel(k) - s.elem(k, col_frequency)) * 1000.0);
  }

  const axis ax = make_axis(lengths, 0.0, 2000.0);
  auto px = [&](double v) { return ax.at(v, box_l, box_r); };
  const error_scale sc = choose_error_scale(errors, st);
  const error_axis& ey = sc.ey;
  const std::vector<bool>& at_edge = sc.at_edge;
  const double plot_t = sc.plot_t, plot_b = sc.plot_b;
  auto py = [&](double khz) { return ey.ax.at(khz * ey.unit(), plot_b, plot_t); };

  std::vector<point> centres;
  std::vector<int> edge_elements;
  for (int i = 0; i < n; ++i) {
    double y = py(errors[std::size_t(i)]);
    if (at_edge[std::size_t(i)]) {
      edge_elements.push_back(i + 1);
      y = errors[std::size_t(i)] > 0 ? box_t + strip_centre
                                     : box_b - strip_centre;
    }
    centres.push_back({on_page(px(lengths[std::size_t(i)])), on_page(y)});
  }

  const std::vector<std::string> caption =
      caption_lines(s, st, edge_elements, caption_chars);
  const double last_line =
      caption_top + caption_step * double(std::max<std::size_t>(caption.size(), 1) - 1);
  const int page_h = std::max(min_page_h, int(std::ceil(last_line)) + 14);

  // Everything the element labels must keep clear of.
  label_layout layout({1, 1, page_w - 1.0, page_h - 1.0}, centres);

  const text_spot title_at{box_l, 30, anchor::start};
  layout.add_obstacle(text_box(title_at, text_chars(title_text), title_size, 0.72));

  std::string ticks;
  ticks += "<g class=\"x-ticks\" stroke=\"#d8d8d8\">\n";
  for (const axis::tick& t : ax.ticks) {
    const double x = px(t.value);
    ticks += "<line class=\"tick\"" + attr("x1", x) + attr("y1", box_t) +
             attr("x2", x) + attr("y2", box_b) + "/>\n";
    const text_spot at{x, box_b + 20, anchor::middle};
    ticks += text_el("tick-label", at, text_size, visible(t.text),
                     " stroke=\"none\" fill=\"" + std::string(ink) + "\"");
    layout.add_obstacle(text_box(at, text_chars(t.text), text_size));
  }
  ticks += "</g>\n";
  ticks += "<g class=\"y-ticks\" stroke=\"#d8d8d8\">\n";
  for (const axis::tick& t : ey.ax.ticks) {
    const double y = ey.ax.at(t.value, plot_b, plot_t);
    ticks += "<line class=\"tick\"" + attr("x1", box_l) + attr("y1", y) +
             attr("x2", box_r) + attr("y2", y) + "/>\n";
    const text_spot at{box_l - 8, y + 4.5, anchor::end};
    ticks += text_el("tick-label", at, text_size, visible(t.text),
                     " stroke=\"none\" fill=\"" + std::string(ink) + "\"");
    layout.add_obstacle(text_box(at, text_chars(t.text), text_size));
  }
  ticks += "</g>\n";

  const text_spot x_title_at{(box_l + box_r) / 2, box_b + 44, anchor::middle};
  layout.add_obstacle(text_box(x_title_at, 11, text_size));
  // The y-axis title, turned upright at x = 30, at its longest.
  const double y_title_half = 60 * em_wide * text_size / 2;
  layout.add_obstacle({30 - 0.78 * text_size, (box_t + box_b) / 2 - y_title_half,
                       30 + 0.22 * text_size, (box_t + box_b) / 2 + y_title_half});

  // The legend: the diameter classes in ascending diameter, as on the
  // screen, each with its shape and colour.
  std::string legend = "<g class=\"legend\">\n";
  double lx = box_l;
  for (int32_t i = 1; i <= max_diameter; ++i) {
    if (s.dcls(i) == 0) continue;
    legend += class_shape(s.dcls(i), "class=\"legend-swatch\" transform=\"translate(" +
                                         coord(lx + 7) + "," + coord(legend_y) + ")\"") +
              "\n";
    const std::string name = int_text(i) + " mm";
    const text_spot at{lx + 18, legend_y + 4.5, anchor::start};
    legend += text_el("legend-label", at, text_size, name);
    layout.add_obstacle({lx - 1, legend_y - 9, lx + 15, legend_y + 9});
    layout.add_obstacle(text_box(at, text_chars(name), text_size));
    lx += legend_step;
  }
  legend += "</g>\n";

  std::string captions;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const text_spot at{box_l, caption_top + caption_step * double(i), anchor::start};
    captions += text_el("caption", at, text_size, caption[i]);
    layout.add_obstacle(text_box(at, text_chars(caption[i]), text_size));
  }

  const std::string edges = edge_marks(edge_elements, centres, errors, layout);

  // Element labels: one per marker, or one for markers that coincide.
  const std::vector<std::vector<int>> groups = coincident_groups(centres);
  std::vector<std::string> names;
  std::vector<int> chars;
  for (const std::vector<int>& g : groups) {
    std::string t;
    for (int i : g) {
      if (!t.empty()) t.push_back(',');
      t.append(int_text(i + 1));
    }
    names.push_back(t);
    chars.push_back(text_chars(t));
  }
  const std::vector<label_place> places = layout.place(groups, chars, label_size);

  const double zy = py(0.0);
  const std::optional<text_spot> zero_at =
      zero_label_spot(zy, plot_t, plot_b, layout);

  // The document.
  std::string o;
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  o += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + int_text(page_w) +
       "\" height=\"" + int_text(page_h) + "\" viewBox=\"0 0 " +
       int_text(page_w) + " " + int_text(page_h) +
       "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"13\">\n";
  o += "<title>elemfit: frequency error of each element against its length"
       "</title>\n";
  o += "<metadata>\n" + metadata_lines(s, st) + "</metadata>\n";
  o += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  o += text_el("title", title_at, title_size, title_text,
               " font-weight=\"bold\"");
  o += ticks;
  o += "<rect class=\"frame\"" + attr("x", box_l) + attr("y", box_t) +
       attr("width", box_r - box_l) + attr("height", box_b - box_t) +
       " fill=\"none\" stroke=\"#404040\"/>\n";
  // Where the strip of an outlier at the edge begins, the scale breaks.
  for (double y : {plot_t, plot_b}) {
    if (y == box_t || y == box_b) continue;
    o += "<line class=\"scale-break\"" + attr("x1", box_l) + attr("y1", y) +
         attr("x2", box_r) + attr("y2", y) +
         " stroke=\"#404040\" stroke-dasharray=\"6 4\"/>\n";
  }
  // The zero line: model equals measured.
  o += "<line class=\"zero-line\"" + attr("x1", box_l) + attr("y1", zy) +
       attr("x2", box_r) + attr("y2", zy) +
       " stroke=\"#707070\" stroke-width=\"1.5\"/>\n";
  if (zero_at) {
    o += text_el("zero-label", *zero_at, zero_size, zero_text,
                 " fill=\"#505050\"");
  }
  o += text_el("x-title", x_title_at, text_size, "Length (mm)");
  const std::string y_title =
      std::string("Frequency error: model \u2212 measured (") +
      (ey.mhz ? "MHz" : "kHz") + ")" + (zero_at ? "" : "; 0: model = measured");
  o += "<text class=\"y-title\" transform=\"translate(30," +
       coord((box_t + box_b) / 2) + ") rotate(-90)\" text-anchor=\"middle\" "
       "font-size=\"13\">" + y_title + "</text>\n";
  o += legend;

  o += "<g class=\"leaders\" stroke=\"" + std::string(ink) + "\">\n";
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (!places[g].leader) continue;
    o += "<line class=\"leader\" data-element=\"" + int_text(groups[g][0] + 1) +
         "\"" + attr("x1", places[g].from.x) + attr("y1", places[g].from.y) +
         attr("x2", places[g].to.x) + attr("y2", places[g].to.y) + "/>\n";
  }
  o += "</g>\n";

  // Markers in table order, each with its tooltip.
  o += "<g class=\"markers\">\n";
  for (int k = 1; k <= n; ++k) {
    const point c = centres[std::size_t(k - 1)];
    o += "<g class=\"marker\" data-element=\"" + int_text(k) +
         "\" transform=\"translate(" + coord(c.x) + "," + coord(c.y) + ")\">";
    o += "<title>" + marker_tooltip(s, st, k) + "</title>";
    o += class_shape(diameter_class(s, s.elem(k, col_diameter)).value_or(0)) + "</g>\n";
  }
  o += "</g>\n";
  o += edges;

  o += "<g class=\"labels\">\n";
  for (std::size_t g = 0; g < groups.size(); ++g) {
    o += text_el("element-label", places[g].spot, label_size, names[g],
                 " data-elements=\"" + names[g] + "\" fill=\"" + ink + "\"");
  }
  o += "</g>\n";
  o += captions;
  o += "</svg>\n";
  return o;
}

bool svg_save() { return save_text(svg_file, svg_chart(fs)); }
