/*
 * Tests the SVG chart by building fit states from element lists and reading the document back with
 * regular expressions. The first test runs degenerate and extreme inputs. It checks that every
 * coordinate attribute and translate pair parses as a finite number from -20 to 920. It checks
 * that each axis has 3 to 15 short, increasing tick labels, and that element labels run 1 to n in
 * element order. The second test checks the caption and metadata text for a worked two-element fit
 * and for an empty one.
 */
#include "plot/svgchart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

struct element {
  double dia, len, measured, model;
};

// Each element becomes the next row of elem (diameter, length, measured frequency) with its model
// frequency, and ssq sums the squares of model minus measured. A diameter rounded to the nearest
// integer gets a class number the first time it is seen, counting up from 10: diameters 6, 8, 6
// give classes 10, 11, 10.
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

// Gives capture group 1 of every match, in document order.
std::vector<std::string> all(const std::string& text, const std::string& re) {
  std::vector<std::string> got;
  const std::regex r(re);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), r);
       it != std::sregex_iterator(); ++it)
    got.push_back((*it)[1]);
  return got;
}

// Whatever the values, the picture stays on its page: every coordinate is a
// finite number near the page, the ticks are few, short and increasing, and
// nothing shows nan, inf or the asterisks of a field too narrow.
TEST(SvgChart, ExtremeValuesStayOnThePage) {
  struct {
    const char* what;
    std::vector<element> els;
  } cases[] = {
      {"no element", {}},
      {"one element", {{6, 1000, 150, 150.2}}},
      {"all at one length", {{6, 750, 200, 200.1}, {8, 750, 200, 199.9},
                             {10, 750, 200, 200}}},
      {"perfect fit", {{6, 500, 280, 280}, {6, 900, 160, 160}}},
      {"lengths 0.001 mm and 10^6 mm", {{6, 0.001, 100, 100.1},
                                        {6, 1e6, 100, 99.9}}},
      {"all at 0.001 mm", {{6, 0.001, 100, 100.1}, {8, 0.001, 100, 99.9}}},
      {"residual 10^6 MHz", {{6, 1000, 150, 150 + 1e6}, {8, 800, 180, 180}}},
      {"residual -10^6 MHz", {{6, 1000, 150 + 1e6, 150}}},
      {"10^6 mm and a millimetre more", {{6, 1e6, 100, 100},
                                         {6, 1e6 + 1.1, 100, 100.1}}},
      {"10^5 mm and 11 mm more", {{6, 1e5, 100, 100},
                                  {6, 1e5 + 11, 100, 100.1}}},
      {"next to nothing", {{6, 1e-310, 100, 100}, {6, 0, 100, 100 + 1e-310}}},
      {"tiny but apart", {{6, 1e-99, 100, 100}, {6, 0, 100, 100 + 1e-99}}},
      {"beyond every range", {{6, 1e300, -1e300, 1e300}, {6, -1e300, 0, 0}}},
      {"five classes", {{1, 100, 1, 1}, {5, 200, 1, 1.1}, {9, 300, 1, 0.9},
                        {20, 400, 1, 1}, {32, 500, 1, 1}}},
  };
  for (const auto& c : cases) {
    const std::string svg = svg_chart(state(c.els));
    for (const char* bad : {"nan", "inf", "*"}) {
      EXPECT_EQ(svg.find(bad), std::string::npos) << c.what << " " << bad;
    }
    // The whitespace before the name keeps longer attribute names that end in x or y, such as dx,
    // from matching.
    std::vector<std::string> nums =
        all(svg, R"re(\s(?:x|y|x1|y1|x2|y2)="([^"]*)")re");
    // Each translate argument adds two numbers: the text before the first comma and the text after
    // it.
    for (const std::string& t : all(svg, R"re(translate\(([^)]*)\))re")) {
      const std::size_t comma = t.find(',');
      nums.push_back(t.substr(0, comma));
      nums.push_back(t.substr(comma + 1));
    }
    for (const std::string& t : nums) {
      char* end = nullptr;
      const double v = std::strtod(t.c_str(), &end);
      // An end pointer at the terminator means the whole attribute was one number, with no unit or
      // trailing text.
      EXPECT_TRUE(*end == '\0' && std::isfinite(v) && v >= -20 && v <= 920)
          << c.what << ": " << t;
    }
    for (const char* axis : {"x-ticks", "y-ticks"}) {
      // The group is taken from the axis class attribute up to the first closing group tag after
      // it.
      const std::size_t from = svg.find(std::string("class=\"") + axis);
      const std::string group = svg.substr(from, svg.find("</g>", from) - from);
      const std::vector<std::string> labels =
          all(group, R"re(class="tick-label"[^>]*>([^<]*)<)re");
      EXPECT_GE(labels.size(), 3u) << c.what << " " << axis;
      EXPECT_LE(labels.size(), 15u) << c.what << " " << axis;
      // Starting at minus infinity lets the first label pass, so only the later labels must
      // increase.
      double prev = -INFINITY;
      for (const std::string& l : labels) {
        EXPECT_LE(l.size(), 9u) << c.what << " " << l;
        const double v = std::strtod(l.c_str(), nullptr);
        EXPECT_GT(v, prev) << c.what << " " << axis << " " << l;
        prev = v;
      }
    }
    const std::vector<std::string> markers =
        all(svg, R"re(class="element-label"[^>]*>([^<]*)<)re");
    // ASSERT stops this case before indexing when the counts differ.
    ASSERT_EQ(markers.size(), c.els.size()) << c.what;
    for (std::size_t k = 0; k < markers.size(); ++k)
      EXPECT_EQ(markers[k], std::to_string(k + 1)) << c.what;
  }
}

TEST(SvgChart, CaptionAndMetadata) {
  // Effective lengths of p1 = 1 m (p2 = 1, p3 = 0), residuals of +1 and -1
  // MHz: se = 1 / 149.864729; RMS 1 MHz.
  fit_state s = state({{6, 1000, 149.864729 - 1, 149.864729},
                       {12, 500, 149.864729 + 1, 149.864729}});
  // Overrides the p1 that state() sets, so the caption and metadata show the worked values above.
  s.par(1) = 1;
  s.par(2) = 1;
  s.par(3) = 0;
  const std::string svg = svg_chart(s);
  // The metadata keeps the standard error to many digits, while the caption below rounds it to
  // 0.0067.
  EXPECT_NE(svg.find("<metadata>\nelements=2\np1=1\n"
                     "p1_standard_error=0.00667268413770661"),
            std::string::npos) << svg;
  EXPECT_NE(svg.find("\nrms_mhz=1\n</metadata>"), std::string::npos);
  EXPECT_NE(svg.find(">2 elements; p1 = 1.0000 m \u00b1 0.0067 m (standard "
                     "error); RMS error = 1.0000 MHz<"),
            std::string::npos) << svg;
  EXPECT_NE(svg.find(">6 mm<"), std::string::npos);
  // Both diameter classes are labelled, with the 6 mm entry before the 12 mm entry.
  EXPECT_LT(svg.find(">6 mm<"), svg.find(">12 mm<"));

  // With no elements, the standard error and RMS have no value and read n/a, while p1 keeps the
  // value that state() set.
  const std::string none = svg_chart(state({}));
  EXPECT_NE(none.find("elements=0\np1=0.13405\np1_standard_error=n/a\n"
                      "rms_mhz=n/a\n"),
            std::string::npos) << none;
  EXPECT_NE(none.find(">0 elements; p1 = 0.13405000 m \u00b1 n/a (standard "
                      "error); RMS error = n/a<"),
            std::string::npos) << none;
}

}  // namespace
