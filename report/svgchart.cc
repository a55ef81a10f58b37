#include "report/svgchart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "recio/edit.h"
#include "recio/numtext.h"
#include "report/svgaxis.h"
#include "report/svgcaption.h"
#include "report/svglayout.h"
#include "report/svgmarks.h"
#include "report/svgtext.h"

namespace {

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
constexpr double legend_y = 64, legend_gap = 18;

constexpr char ink[] = "#202020";
// The warning on a fit that did not converge: 8.4:1 against the white page.
constexpr char warning_ink[] = "#a00000";

constexpr char title_text[] = "Frequency error of each element after the fit";
constexpr char zero_text[] = "0: model = measured";
constexpr char off_scale_text[] = "off scale";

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
                  attr("y", s.y) + " font-size=\"" + fixed_ties_away(size, 0) +
                  "\"";
  if (s.a != anchor::start)
    o += std::string(" text-anchor=\"") + anchor_name(s.a) + "\"";
  return o + extra + ">" + body + "</text>\n";
}

// The frequency error axis: in kHz while it spans at most 2 MHz, in MHz
// beyond. It always spans 0 and +-1 kHz.
struct error_axis {
  axis ax;
  bool mhz = false;
  double unit() const { return mhz ? 0.001 : 1.0; }  // per kHz
  const char* name() const { return mhz ? "MHz" : "kHz"; }
};

constexpr double max_khz_span = 2000;

error_axis make_error_axis(const std::vector<double>& khz) {
  std::vector<double> vals = khz;
  for (double v : {0.0, -1.0, 1.0}) vals.push_back(v);
  const axis a = make_axis(vals, -1.0, 1.0);
  if (a.hi / 2 - a.lo / 2 <= max_khz_span / 2) return {a, false};
  for (double& v : vals) v = v / 1000.0;
  return {make_axis(vals, -0.001, 0.001), true};
}

// A frequency error in kHz as the axis reads it: kHz with one decimal (none
// from 1000 kHz on), or MHz with three.
std::string error_text(double khz, const error_axis& ey) {
  if (ey.mhz) return visible(trimmed(khz / 1000.0, 3)) + " MHz";
  return visible(shown(khz, std::fabs(khz) < 1000 ? 1 : 0)) + " kHz";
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

// Outliers at the edge: an arrow out of the plot and the true error beside
// it, in the unit of the axis, both kept clear of by the labels that follow.
// The value goes beside the arrow or the marker, on whichever side is free,
// and never beyond the plot's frame.
std::string edge_marks(const std::vector<int>& elements,
                       const std::vector<point>& centres,
                       const std::vector<double>& khz, const error_axis& ey,
                       label_layout& layout) {
  std::string o;
  for (int k : elements) {
    const point c = centres[std::size_t(k - 1)];
    const bool up = c.y < (box_t + box_b) / 2;
    const double tip = up ? box_t + 1 : box_b - 1;
    const double root = up ? c.y - marker_half - 1 : c.y + marker_half + 1;
    const double head = up ? tip + 7 : tip - 7;
    o += "<path class=\"clamp-arrow\" data-element=\"" + int_text(k) +
         "\" d=\"M" + coord(c.x) + "," + coord(root) + "V" + coord(head) + "M" +
         coord(c.x - 4) + "," + coord(head) + "L" + coord(c.x) + "," +
         coord(tip) + "L" + coord(c.x + 4) + "," + coord(head) +
         "Z\" stroke=\"" + ink + "\" fill=\"" + ink + "\"/>\n";
    layout.add_obstacle(
        {c.x - 5, std::min(tip, root), c.x + 5, std::max(tip, root)});
    const std::string value = error_text(khz[std::size_t(k - 1)], ey);
    const int chars = text_chars(value);
    const double mid = (tip + root) / 2 + 0.28 * label_size;
    const double beside = c.y + 0.28 * label_size;
    // Farther from the edge: the other side of the marker.
    const double away = up ? c.y + marker_half + 0.78 * label_size + 2
                           : c.y - marker_half - 0.22 * label_size - 2;
    const text_spot tries[] = {{c.x + 7, mid, anchor::start},
                               {c.x - 7, mid, anchor::end},
                               {c.x + marker_half + 3, beside, anchor::start},
                               {c.x - marker_half - 3, beside, anchor::end},
                               {c.x, away, anchor::middle},
                               {c.x + marker_half + 3, away, anchor::start},
                               {c.x - marker_half - 3, away, anchor::end}};
    // Where every spot is taken, the first that lies inside the frame.
    const box inner{box_l + 1, box_t + 1, box_r - 1, box_b - 1};
    std::optional<text_spot> at;
    for (const text_spot& t : tries) {
      if (layout.is_free(inflate(text_box(t, chars, label_size), 1))) {
        at = t;
        break;
      }
    }
    for (const text_spot& t : tries) {
      if (at) break;
      const box b = text_box(t, chars, label_size);
      if (b.x0 >= inner.x0 && b.x1 <= inner.x1) at = t;
    }
    if (!at) at = tries[0];
    layout.add_obstacle(text_box(*at, chars, label_size));
    o += text_el("clamp-value", *at, label_size, value,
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

// Where everything of the plot goes: both axes, the part of the plot the
// error axis takes, and each marker's centre on the page.
struct chart_geometry {
  std::vector<double> lengths, errors;  // mm; kHz, model minus measured
  axis ax;                              // length
  error_scale sc;                       // frequency error
  std::vector<point> centres;
  std::vector<int> edge_elements;  // drawn at the plot's edge
  double px(double v) const { return ax.at(v, box_l, box_r); }
  double py(double khz) const {
    return sc.ey.ax.at(khz * sc.ey.unit(), sc.plot_b, sc.plot_t);
  }
};

chart_geometry chart_layout(const fit_state& s, const fit_stats& st) {
  const int n = st.n;
  std::vector<double> lengths, errors;
  for (int k = 1; k <= n; ++k) {
    lengths.push_back(s.elem(k, col_length));
    errors.push_back((s.fmodel(k) - s.elem(k, col_frequency)) * 1000.0);
  }
  const axis ax = make_axis(lengths, 0.0, 2000.0);
  error_scale sc = choose_error_scale(errors, st);
  chart_geometry g{
      std::move(lengths), std::move(errors), ax, std::move(sc), {}, {}};
  for (int i = 0; i < n; ++i) {
    double y = g.py(g.errors[std::size_t(i)]);
    if (g.sc.at_edge[std::size_t(i)]) {
      g.edge_elements.push_back(i + 1);
      y = g.errors[std::size_t(i)] > 0 ? box_t + strip_centre
                                       : box_b - strip_centre;
    }
    g.centres.push_back({on_page(g.px(g.lengths[std::size_t(i)])), on_page(y)});
  }
  return g;
}

// The page's height for the caption's lines.
int page_height(std::size_t caption_lines) {
  const double last_line =
      caption_top +
      caption_step * double(std::max<std::size_t>(caption_lines, 1) - 1);
  return std::max(min_page_h, int(std::ceil(last_line)) + 14);
}

const text_spot title_at{box_l, 30, anchor::start};
const text_spot x_title_at{(box_l + box_r) / 2, box_b + 44, anchor::middle};

// "off scale" beside the strip between the scale's break at y and the
// plot's edge, in the column of the tick labels.
text_spot off_scale_spot(double y, double edge) {
  return {box_l - 8, (y + edge) / 2 + 0.35 * label_size, anchor::end};
}

// The ticks of both axes with their labels; the labels and the axes' titles
// become obstacles.
std::string axis_ticks(const chart_geometry& g, label_layout& layout) {
  std::string ticks;
  ticks += "<g class=\"x-ticks\" stroke=\"#d8d8d8\">\n";
  for (const axis::tick& t : g.ax.ticks) {
    const double x = g.px(t.value);
    ticks += "<line class=\"tick\"" + attr("x1", x) + attr("y1", box_t) +
             attr("x2", x) + attr("y2", box_b) + "/>\n";
    const text_spot at{x, box_b + 20, anchor::middle};
    ticks += text_el("tick-label", at, text_size, visible(t.text),
                     " stroke=\"none\" fill=\"" + std::string(ink) + "\"");
    layout.add_obstacle(text_box(at, text_chars(t.text), text_size));
  }
  ticks += "</g>\n";
  ticks += "<g class=\"y-ticks\" stroke=\"#d8d8d8\">\n";
  for (const axis::tick& t : g.sc.ey.ax.ticks) {
    const double y = g.sc.ey.ax.at(t.value, g.sc.plot_b, g.sc.plot_t);
    ticks += "<line class=\"tick\"" + attr("x1", box_l) + attr("y1", y) +
             attr("x2", box_r) + attr("y2", y) + "/>\n";
    const text_spot at{box_l - 8, y + 4.5, anchor::end};
    ticks += text_el("tick-label", at, text_size, visible(t.text),
                     " stroke=\"none\" fill=\"" + std::string(ink) + "\"");
    layout.add_obstacle(text_box(at, text_chars(t.text), text_size));
  }
  ticks += "</g>\n";

  layout.add_obstacle(text_box(x_title_at, 11, text_size));
  // The y-axis title, turned upright at x = 30, at its longest.
  const double y_title_half = 60 * em_wide * text_size / 2;
  layout.add_obstacle(
      {30 - 0.78 * text_size, (box_t + box_b) / 2 - y_title_half,
       30 + 0.22 * text_size, (box_t + box_b) / 2 + y_title_half});
  return ticks;
}

// The width of a legend entry's name ("12 mm") at size, by the widest
// advance that the chart's fonts give each character, so that the next
// entry starts clear of it whichever of them draws it.
double legend_name_width(const std::string& name, double size) {
  double em = 0;
  for (char c : name) {
    em += c >= '0' && c <= '9' ? 0.64 : c == ' ' ? 0.36 : c == 'm' ? 1.06 : 1.0;
  }
  return em * size;
}

// The legend: the diameter classes in ascending diameter, as on the
// screen, each with its shape and colour, each entry as wide as its name
// needs and legend_gap apart.
std::string legend_marks(const fit_state& s, label_layout& layout) {
  std::string legend = "<g class=\"legend\">\n";
  double lx = box_l;
  for (int32_t i = 1; i <= max_diameter; ++i) {
    if (s.dcls(i) == 0) continue;
    legend += class_shape(s.dcls(i),
                          "class=\"legend-swatch\" transform=\"translate(" +
                              coord(lx + 7) + "," + coord(legend_y) + ")\"") +
              "\n";
    const std::string name = int_text(i) + " mm";
    const text_spot at{lx + 18, legend_y + 4.5, anchor::start};
    legend += text_el("legend-label", at, text_size, name);
    const double width = legend_name_width(name, text_size);
    layout.add_obstacle({lx - 1, legend_y - 9, lx + 15, legend_y + 9});
    layout.add_obstacle({at.x, legend_y + 4.5 - 0.78 * text_size, at.x + width,
                         legend_y + 4.5 + 0.22 * text_size});
    lx = at.x + width + legend_gap;
  }
  legend += "</g>\n";
  return legend;
}

// The caption's lines under the plot, each an obstacle; the first
// warnings of them are the warning on a fit that did not converge.
std::string caption_texts(const std::vector<std::string>& caption,
                          std::size_t warnings, label_layout& layout) {
  std::string captions;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    const text_spot at{box_l, caption_top + caption_step * double(i),
                       anchor::start};
    captions +=
        text_el("caption", at, text_size, caption[i],
                i < warnings ? std::string(" fill=\"") + warning_ink + "\""
                             : std::string());
    layout.add_obstacle(text_box(at, text_chars(caption[i]), text_size));
  }
  return captions;
}

// Element labels: one per marker, or one for markers that coincide.
struct element_labels {
  std::vector<std::vector<int>> groups;  // 0-based element indices
  std::vector<std::string> names;        // "3" or "3,7"
  std::vector<label_place> places;
};

element_labels place_labels(const std::vector<point>& centres,
                            label_layout& layout) {
  element_labels l;
  l.groups = coincident_groups(centres);
  std::vector<int> chars;
  for (const std::vector<int>& g : l.groups) {
    std::string t;
    for (int i : g) {
      if (!t.empty()) t.push_back(',');
      t.append(int_text(i + 1));
    }
    l.names.push_back(t);
    chars.push_back(text_chars(t));
  }
  l.places = layout.place(l.groups, chars, label_size);
  return l;
}

// The document's start: the page, its title and the metadata for scripts.
std::string document_head(const fit_state& s, const fit_stats& st, int page_h) {
  std::string o;
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  o +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + int_text(page_w) +
      "\" height=\"" + int_text(page_h) + "\" viewBox=\"0 0 " +
      int_text(page_w) + " " + int_text(page_h) +
      "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"13\">\n";
  o += "<title>elemfit: frequency error of each element against its length"
       "</title>\n";
  o += "<metadata>\n" + metadata_lines(s, st) + "</metadata>\n";
  o += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  return o;
}

// The plot's frame, the breaks of its scale, the zero line at zy with its
// label (at zero_at, if anywhere) and the titles of both axes.
std::string plot_frame(const chart_geometry& g, double zy,
                       const std::optional<text_spot>& zero_at) {
  std::string o;
  // Where the strip of an outlier at the edge begins, the scale breaks: the
  // strip is shaded, its side says "off scale" where a tick would stand,
  // and no tick reaches into it.
  std::string breaks;
  for (double y : {g.sc.plot_t, g.sc.plot_b}) {
    if (y == box_t || y == box_b) continue;
    const double edge = y == g.sc.plot_t ? box_t : box_b;
    o += "<rect class=\"off-scale\"" + attr("x", box_l) +
         attr("y", std::min(y, edge)) + attr("width", box_r - box_l) +
         attr("height", std::fabs(edge - y)) + " fill=\"#ececec\"/>\n";
    breaks += "<line class=\"scale-break\"" + attr("x1", box_l) +
              attr("y1", y) + attr("x2", box_r) + attr("y2", y) +
              " stroke=\"#404040\" stroke-dasharray=\"6 4\"/>\n";
    breaks +=
        text_el("scale-break-label", off_scale_spot(y, edge), label_size,
                off_scale_text,
                " font-style=\"italic\" fill=\"" + std::string(ink) + "\"");
  }
  o += "<rect class=\"frame\"" + attr("x", box_l) + attr("y", box_t) +
       attr("width", box_r - box_l) + attr("height", box_b - box_t) +
       " fill=\"none\" stroke=\"#404040\"/>\n";
  o += breaks;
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
      std::string("Frequency error: model \u2212 measured (") + g.sc.ey.name() +
      ")" + (zero_at ? "" : "; 0: model = measured");
  o += "<text class=\"y-title\" transform=\"translate(30," +
       coord((box_t + box_b) / 2) +
       ") rotate(-90)\" text-anchor=\"middle\" "
       "font-size=\"13\">" +
       y_title + "</text>\n";
  return o;
}

// The leaders from labels set apart to their markers.
std::string leader_lines(const element_labels& l) {
  std::string o = "<g class=\"leaders\" stroke=\"" + std::string(ink) + "\">\n";
  for (std::size_t g = 0; g < l.groups.size(); ++g) {
    if (!l.places[g].leader) continue;
    o += "<line class=\"leader\" data-element=\"" +
         int_text(l.groups[g][0] + 1) + "\"" + attr("x1", l.places[g].from.x) +
         attr("y1", l.places[g].from.y) + attr("x2", l.places[g].to.x) +
         attr("y2", l.places[g].to.y) + "/>\n";
  }
  o += "</g>\n";
  return o;
}

// Markers in table order, each with its tooltip.
std::string marker_marks(const fit_state& s, const fit_stats& st,
                         const std::vector<point>& centres) {
  std::string o = "<g class=\"markers\">\n";
  for (int k = 1; k <= st.n; ++k) {
    const point c = centres[std::size_t(k - 1)];
    o += "<g class=\"marker\" data-element=\"" + int_text(k) +
         "\" transform=\"translate(" + coord(c.x) + "," + coord(c.y) + ")\">";
    o += "<title>" + marker_tooltip(s, st, k) + "</title>";
    o += class_shape(diameter_class(s, s.elem(k, col_diameter)).value_or(0)) +
         "</g>\n";
  }
  o += "</g>\n";
  return o;
}

// The element labels where the layout placed them.
std::string label_texts(const element_labels& l) {
  std::string o = "<g class=\"labels\">\n";
  for (std::size_t g = 0; g < l.groups.size(); ++g) {
    o += text_el("element-label", l.places[g].spot, label_size, l.names[g],
                 " data-elements=\"" + l.names[g] + "\" fill=\"" + ink + "\"");
  }
  o += "</g>\n";
  return o;
}

}  // namespace

// Everything that the element labels must keep clear of goes into the
// layout first, in the order drawn above them; then the labels are placed,
// then the zero line's label; the document is written last.
std::string svg_chart(const fit_state& s, const fit_outcome& outcome) {
  const fit_stats& st = outcome.stats;
  const chart_geometry g = chart_layout(s, st);
  std::vector<std::string> caption =
      warning_lines(outcome.verdict, caption_chars);
  const std::size_t warnings = caption.size();
  for (std::string& l :
       caption_lines(s, st, outcome.shape, g.edge_elements, caption_chars)) {
    caption.push_back(std::move(l));
  }
  const int page_h = page_height(caption.size());

  // Labels and values stay inside the plot's frame.
  label_layout layout({box_l + 1, box_t + 1, box_r - 1, box_b - 1}, g.centres);
  layout.add_obstacle(
      text_box(title_at, text_chars(title_text), title_size, 0.72));
  const std::string ticks = axis_ticks(g, layout);
  const std::string legend = legend_marks(s, layout);
  const std::string captions = caption_texts(caption, warnings, layout);
  const std::string edges =
      edge_marks(g.edge_elements, g.centres, g.errors, g.sc.ey, layout);
  const element_labels labels = place_labels(g.centres, layout);
  const double zy = g.py(0.0);
  const std::optional<text_spot> zero_at =
      zero_label_spot(zy, g.sc.plot_t, g.sc.plot_b, layout);

  std::string o = document_head(s, st, page_h);
  o += text_el("title", title_at, title_size, title_text,
               " font-weight=\"bold\"");
  o += ticks;
  o += plot_frame(g, zy, zero_at);
  o += legend;
  o += leader_lines(labels);
  o += marker_marks(s, st, g.centres);
  o += edges;
  o += label_texts(labels);
  o += captions;
  o += "</svg>\n";
  return o;
}
