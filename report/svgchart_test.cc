#include "report/svgchart.h"

#include "report/svgmarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

// FIT.SVG's document for s, with its outcome.
std::string chart(const fit_state& s) {
  return svg_chart(s, fit_outcome_of(s, {}));
}

struct element {
  double dia, len, measured, model;
};

fit_state state(const std::vector<element>& els) {
  fit_state s{};
  int32_t next = 10;
  s.par(1) = 0.13405;
  for (const element& e : els) {
    ++s.nel;
    s.elem(s.nel, 1) = e.dia;
    s.elem(s.nel, 2) = e.len;
    s.elem(s.nel, 3) = e.measured;
    s.fmodel(s.nel) = e.model;
    const double r = e.model - e.measured;
    s.ssq += r * r;
    const int m = int(e.dia + 0.5);
    if (s.dcls(m) == 0) s.dcls(m) = next++;
  }
  s.neq = s.nel;
  return s;
}

std::vector<std::string> all(const std::string& text, const std::string& re) {
  std::vector<std::string> got;
  const std::regex r(re);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), r);
       it != std::sregex_iterator(); ++it)
    got.push_back((*it)[1]);
  return got;
}

// A label or tick as a number: the minus sign U+2212 read as '-'.
double number(const std::string& t) {
  std::string ascii;
  for (std::size_t p = 0; p < t.size(); ++p) {
    if (t.compare(p, 3, "\u2212") == 0) {
      ascii.push_back('-');
      p += 2;
    } else {
      ascii.push_back(t[p]);
    }
  }
  return std::strtod(ascii.c_str(), nullptr);
}

int chars(const std::string& t) {
  int n = 0;
  for (unsigned char c : t) n += (c & 0xC0) != 0x80;
  return n;
}

// Whatever the values, the picture stays on its page: every coordinate is a
// finite number near the page, the ticks are few, short and increasing,
// every element is labelled once, and nothing shows nan, inf, a negative
// zero or the asterisks of a field too narrow.
TEST(SvgChart, ExtremeValuesStayOnThePage) {
  struct {
    const char* what;
    std::vector<element> els;
  } cases[] = {
      {"no element", {}},
      {"one element", {{6, 1000, 150, 150.2}}},
      {"all at one length",
       {{6, 750, 200, 200.1}, {8, 750, 200, 199.9}, {10, 750, 200, 200}}},
      {"perfect fit", {{6, 500, 280, 280}, {6, 900, 160, 160}}},
      {"lengths 0.001 mm and 10^6 mm",
       {{6, 0.001, 100, 100.1}, {6, 1e6, 100, 99.9}}},
      {"all at 0.001 mm", {{6, 0.001, 100, 100.1}, {8, 0.001, 100, 99.9}}},
      {"residual 10^6 MHz", {{6, 1000, 150, 150 + 1e6}, {8, 800, 180, 180}}},
      {"residual -10^6 MHz", {{6, 1000, 150 + 1e6, 150}}},
      {"10^6 mm and a millimetre more",
       {{6, 1e6, 100, 100}, {6, 1e6 + 1.1, 100, 100.1}}},
      {"10^5 mm and 11 mm more",
       {{6, 1e5, 100, 100}, {6, 1e5 + 11, 100, 100.1}}},
      {"next to nothing", {{6, 1e-310, 100, 100}, {6, 0, 100, 100 + 1e-310}}},
      {"tiny but apart", {{6, 1e-99, 100, 100}, {6, 0, 100, 100 + 1e-99}}},
      {"beyond every range", {{6, 1e300, -1e300, 1e300}, {6, -1e300, 0, 0}}},
      {"five classes",
       {{1, 100, 1, 1},
        {5, 200, 1, 1.1},
        {9, 300, 1, 0.9},
        {20, 400, 1, 1},
        {32, 500, 1, 1}}},
      {"nine at one spot", std::vector<element>(9, {6, 1000, 140, 140.001})},
      {"a wild one among many",
       {{6, 1000, 140, 140.0001},
        {6, 1001, 140, 139.9999},
        {6, 1002, 140, 140.0002},
        {6, 1003, 140, 139.9998},
        {6, 1004, 140, 140.0001},
        {6, 1005, 140, 1400}}},
  };
  for (const auto& c : cases) {
    const std::string svg = chart(state(c.els));
    for (const char* bad : {"nan", "inf", "*", "\"-0\"", "\"-0.00\"", ">-0<",
                            "\u22120<", "\u22120.0<"}) {
      EXPECT_EQ(svg.find(bad), std::string::npos) << c.what << " " << bad;
    }
    std::vector<std::string> nums =
        all(svg, R"re(\s(?:x|y|x1|y1|x2|y2)="([^"]*)")re");
    for (const std::string& t : all(svg, R"re(translate\(([^)]*)\))re")) {
      const std::size_t comma = t.find(',');
      nums.push_back(t.substr(0, comma));
      nums.push_back(t.substr(comma + 1));
    }
    for (const std::string& t : nums) {
      char* end = nullptr;
      const double v = std::strtod(t.c_str(), &end);
      EXPECT_TRUE(*end == '\0' && std::isfinite(v) && v >= -20 && v <= 920)
          << c.what << ": " << t;
    }
    for (const char* axis : {"x-ticks", "y-ticks"}) {
      const std::size_t from = svg.find(std::string("class=\"") + axis);
      const std::string group = svg.substr(from, svg.find("</g>", from) - from);
      const std::vector<std::string> labels =
          all(group, R"re(class="tick-label"[^>]*>([^<]*)<)re");
      EXPECT_GE(labels.size(), 3u) << c.what << " " << axis;
      EXPECT_LE(labels.size(), 15u) << c.what << " " << axis;
      double prev = -INFINITY;
      for (const std::string& l : labels) {
        EXPECT_LE(chars(l), 6) << c.what << " " << l;
        EXPECT_EQ(l.find('-'), std::string::npos) << c.what << " " << l;
        const double v = number(l);
        EXPECT_GT(v, prev) << c.what << " " << axis << " " << l;
        prev = v;
      }
    }
    std::vector<int> labelled;
    for (const std::string& l :
         all(svg, R"re(class="element-label"[^>]*>([^<]*)<)re")) {
      for (std::size_t p = 0; p < l.size();) {
        std::size_t e = l.find(',', p);
        if (e == std::string::npos) e = l.size();
        labelled.push_back(std::stoi(l.substr(p, e - p)));
        p = e + 1;
      }
    }
    std::sort(labelled.begin(), labelled.end());
    std::vector<int> want(c.els.size());
    for (std::size_t k = 0; k < want.size(); ++k) want[k] = int(k) + 1;
    EXPECT_EQ(labelled, want) << c.what;
    EXPECT_EQ(all(svg, R"re(class="marker" (data-element)=)re").size(),
              c.els.size())
        << c.what;
  }
}

TEST(SvgChart, CaptionAndMetadata) {
  // Effective lengths of 1 m (p2 = 1, p3 = 0) and residuals of +1 and -1
  // MHz: s = sqrt(2), se = s / sqrt(2 C^2 / C^2...) = 1 / 149.864729; RMS
  // 1 MHz; the interval p1 -/+ t(0.975, 1) se.
  fit_state s = state({{6, 1000, 149.864729 - 1, 149.864729},
                       {12, 500, 149.864729 + 1, 149.864729}});
  s.par(1) = 1;
  s.par(2) = 1;
  s.par(3) = 0;
  const std::string svg = chart(s);
  EXPECT_NE(svg.find("<metadata>\nelements=2\np1=1\n"
                     "p1_standard_error=0.00667268413770661"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("\nrms_mhz=1\ndegrees_of_freedom=1\n"
                     "p1_ci95_low=0.9152155092064745\n"
                     "p1_ci95_high=1.084784490793526\n"
                     "residual_sd_mhz=1.414213562373095\noutliers=\n"
                     "</metadata>"),
            std::string::npos)
      << svg;
  // The caption in lines of at most 95 characters, broken after a comma or
  // semicolon.
  EXPECT_EQ(all(svg, R"re(class="caption"[^>]*>([^<]*)<)re"),
            (std::vector<std::string>{
                "empirical model: 2 elements; p1 = 1.0000 m, standard error "
                "0.0067 m,",
                "95 % interval 0.9152 to 1.0848 m (1 degree of freedom); RMS "
                "error 1.0000 MHz",
                "Outlier test: not possible with 2 elements."}));
  EXPECT_NE(svg.find(">6 mm<"), std::string::npos);
  EXPECT_LT(svg.find(">6 mm<"), svg.find(">12 mm<"));

  const std::string none = chart(state({}));
  EXPECT_NE(none.find("elements=0\np1=0.13405\np1_standard_error=n/a\n"
                      "rms_mhz=n/a\ndegrees_of_freedom=0\np1_ci95_low=n/a\n"
                      "p1_ci95_high=n/a\nresidual_sd_mhz=n/a\noutliers=\n"),
            std::string::npos)
      << none;
  EXPECT_NE(
      none.find(
          ">empirical model: 0 elements; p1 = 0.13405000 m, standard error n/a "
          "(no element); RMS error n/a<"),
      std::string::npos)
      << none;

  fit_state one = state({{6, 1000, 150, 150.2}});
  one.par(1) = -0.06;
  const std::string neg = chart(one);
  EXPECT_NE(neg.find(">empirical model: 1 element; p1 = \u22120.06000000 m, "
                     "standard error n/a (one element);<"),
            std::string::npos)
      << neg;
  EXPECT_NE(neg.find("\np1=-0.06\n"), std::string::npos);
}

// With five elements the outlier rule leaves one out, so two errors can
// hide each other: the caption says so where it says no outlier was found;
// from six on it does not.
TEST(SvgChart, FiveElementsWithoutOutlierSayTwoErrorsCanHide) {
  const double c = 149.864729;
  const double errors[] = {0.01, -0.02, 0.015, 0, -0.01, 0.005};
  for (const int n : {5, 6}) {
    std::vector<element> els;
    for (int i = 0; i < n; ++i) els.push_back({6, 1000, c + errors[i], c});
    fit_state s = state(els);
    s.par(1) = 1;
    s.par(2) = 1;
    s.par(3) = 0;
    std::string caption;
    for (const std::string& l :
         all(chart(s), R"re(class="caption"[^>]*>([^<]*)<)re")) {
      caption += l + " ";
    }
    const std::string want =
        n == 5 ? "Outlier test: no outlier found (with 5 elements two errors "
                 "can hide each other). "
               : "Outlier test: no outlier found. ";
    EXPECT_NE(caption.find(want), std::string::npos) << n << ": " << caption;
  }
}

// The sample's lengths with element 1's frequency mistyped, at the least
// squares fit (residuals orthogonal to the derivatives by p1): element 1 is
// an outlier, drawn at the plot's edge with an arrow and its value, and the
// others keep a scale of their own.
TEST(SvgChart, AnOutlierGoesToTheEdge) {
  const double lengths[] = {1480, 1205.5, 1010, 862, 750, 612.5, 498, 405, 322};
  const double dias[] = {6, 6, 8, 8, 10, 10, 12, 16, 16};
  // Effective lengths of the length alone (p1 = p2 = p3 = 0).
  double f[9], r[9], sje = 0, sjj = 0;
  for (int i = 0; i < 9; ++i) {
    f[i] = 149.864729 / (lengths[i] * double(0.001f));
    r[i] = i == 0 ? -851.454 : i % 2 ? 0.004 : -0.003;
    const double j = -f[i] * f[i] / 149.864729;
    sje += j * r[i];
    sjj += j * j;
  }
  std::vector<element> els;
  for (int i = 0; i < 9; ++i) {
    const double j = -f[i] * f[i] / 149.864729;
    els.push_back({dias[i], lengths[i], f[i] - (r[i] - j * sje / sjj), f[i]});
  }
  fit_state s = state(els);
  s.par(1) = 0;
  s.par(2) = 0;
  s.par(3) = 0;
  const std::string svg = chart(s);
  EXPECT_NE(svg.find("\noutliers=1\n"), std::string::npos);
  EXPECT_NE(svg.find("Outlier test: element 1 flagged, robust score "),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("it is drawn at the plot's edge, off the scale."),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("class=\"clamp-arrow\" data-element=\"1\""),
            std::string::npos);
  // Its true value in the unit of the axis, MHz for the others' 20 MHz;
  // the strip beyond the break shaded and labelled "off scale", and no tick
  // beyond the break.
  EXPECT_NE(svg.find("measured (MHz)<"), std::string::npos) << svg;
  const std::vector<std::string> value =
      all(svg, R"re(class="clamp-value"[^>]*>([^<]*)<)re");
  ASSERT_EQ(value.size(), 1u);
  EXPECT_EQ(value[0].substr(value[0].size() - 4), " MHz");
  EXPECT_NEAR(number(value[0]), els[0].model - els[0].measured, 0.0005);
  EXPECT_EQ(all(svg, R"re(class="scale-break-label"[^>]*>([^<]*)<)re"),
            std::vector<std::string>{"off scale"});
  const std::vector<std::string> brk =
      all(svg, R"re(class="scale-break" x1="[^"]*" y1="([^"]*)")re");
  ASSERT_EQ(brk.size(), 1u);
  EXPECT_NE(svg.find("<rect class=\"off-scale\" x=\"110.00\" y=\"" + brk[0] +
                     "\" width=\"750.00\" height=\"44.00\""),
            std::string::npos)
      << svg;
  const std::size_t yt = svg.find("class=\"y-ticks\"");
  for (const std::string& y :
       all(svg.substr(yt, svg.find("</g>", yt) - yt),
           R"re(class="tick" x1="[^"]*" y1="([^"]*)")re")) {
    EXPECT_LE(std::stod(y), std::stod(brk[0])) << y;
  }
  // Element 1 (model below measured) in the strip at the bottom, the others
  // over the rest.
  const std::vector<std::string> ys = all(
      svg,
      R"re(class="marker" data-element="\d" transform="translate\([^,]*,([^)]*)\))re");
  ASSERT_EQ(ys.size(), 9u);
  EXPECT_GT(std::stod(ys[0]), 500 - 44);
  double lo = 1e9, hi = -1e9;
  for (int i = 1; i < 9; ++i) {
    lo = std::min(lo, std::stod(ys[std::size_t(i)]));
    hi = std::max(hi, std::stod(ys[std::size_t(i)]));
  }
  EXPECT_GT(hi - lo, 100);
  EXPECT_LT(hi, 500 - 44);
}

// The error axis reads in kHz while its scale spans at most 2 MHz and in
// MHz beyond, and a value at the edge is written in the axis's unit. The
// outlier flag is set here, whatever the test that sets it in a run.
TEST(SvgChart, OneUnitForTheAxisAndTheEdge) {
  struct {
    const char* what;
    std::vector<element> els;
    int flagged;  // an element flagged as an outlier, or 0
    const char* unit;
    const char* edge;  // the value at the edge, or nullptr
  } cases[] = {
      {"1.8 MHz with the margins",
       {{6, 800, 140, 140.8}, {6, 1000, 140, 139.2}},
       0,
       "kHz",
       nullptr},
      {"2.2 MHz with the margins",
       {{6, 800, 140, 141}, {6, 1000, 140, 139}},
       0,
       "MHz",
       nullptr},
      {"20 MHz", {{6, 800, 140, 150}, {6, 1000, 140, 130}}, 0, "MHz", nullptr},
      {"a wild one among a few kHz",
       {{6, 1000, 140, 140.0001},
        {6, 1001, 140, 139.9999},
        {6, 1002, 140, 140.0002},
        {6, 1003, 140, 139.9998},
        {6, 1004, 140, 140.0001},
        {6, 1005, 140, 1400}},
       6,
       "kHz",
       "1260000 kHz"},
      {"a wild one among a few MHz",
       {{6, 1000, 140, 141.5},
        {6, 1001, 140, 139},
        {6, 1002, 140, 138.7},
        {6, 1004, 140, 140.5},
        {6, 1005, 140, 40.1234}},
       5,
       "MHz",
       "\u221299.877 MHz"},
      {"a wild one just under 1000 kHz",
       {{6, 1000, 140, 140.0001},
        {6, 1001, 140, 139.9999},
        {6, 1002, 140, 140.0002},
        {6, 1005, 140, 139.00025}},
       4,
       "kHz",
       "\u2212999.8 kHz"},
  };
  for (const auto& c : cases) {
    const fit_state s = state(c.els);
    fit_outcome o = fit_outcome_of(s, {});
    fit_stats& st = o.stats;
    st.outlier.assign(std::size_t(st.n), false);
    st.outliers.clear();
    if (c.flagged) {
      st.outlier[std::size_t(c.flagged - 1)] = true;
      st.outliers.push_back(c.flagged);
    }
    const std::string svg = svg_chart(s, o);
    EXPECT_NE(svg.find(std::string("measured (") + c.unit + ")<"),
              std::string::npos)
        << c.what;
    const std::vector<std::string> values =
        all(svg, R"re(class="clamp-value"[^>]*>([^<]*)<)re");
    if (c.edge) {
      EXPECT_EQ(values, std::vector<std::string>{c.edge}) << c.what;
    } else {
      EXPECT_TRUE(values.empty()) << c.what;
    }
  }
}

// Each class has its shape and a fill at least 3:1 on white, so that it
// reads in grey print and on a light page.
TEST(SvgChart, ClassesDifferInShapeAndReadOnWhite) {
  auto contrast = [](const std::string& hex) {
    auto lin = [](int v) {
      const double c = v / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const int r = std::stoi(hex.substr(1, 2), nullptr, 16);
    const int g = std::stoi(hex.substr(3, 2), nullptr, 16);
    const int b = std::stoi(hex.substr(5, 2), nullptr, 16);
    return 1.05 / (0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b) + 0.05);
  };
  std::vector<std::string> shapes;
  for (int32_t cls : {10, 11, 12, 13, 14, 0}) {
    EXPECT_GE(contrast(class_fill(cls)), 3.0) << cls;
    const std::string shape = class_shape(cls);
    shapes.push_back(shape.substr(0, shape.find(" fill=")));
    // Outline and shape within 16 x 16: every coordinate within 7.5 with
    // the half-unit stroke, joins round.
    for (const std::string& geometry : all(shape, R"re((?:d|r)="([^"]*)")re")) {
      for (const std::string& v : all(geometry, R"re((-?[0-9.]+))re")) {
        EXPECT_LE(std::fabs(std::stod(v)), 7) << cls << ": " << shape;
      }
    }
    EXPECT_NE(shape.find("stroke-linejoin=\"round\""), std::string::npos);
  }
  for (std::size_t i = 0; i < 5; ++i)
    for (std::size_t j = i + 1; j < 5; ++j) EXPECT_NE(shapes[i], shapes[j]);
}

}  // namespace
