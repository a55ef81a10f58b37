// FIT.SVG and FIT.JSON of one run tell the same fit: the numbers that the
// chart prints are FIT.JSON's, rounded as the chart rounds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "report/svgtext.h"
#include "tests/run_elemfit.h"
#include "tests/scratch_dir.h"
#include "recio/numtext.h"

namespace {

// The bodies of the elements of FIT.SVG that match pattern's one group.
std::vector<std::string> all(const std::string& text,
                             const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
       it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

// Seven elements of 6 mm near the model, the fourth 1.5 MHz off: an
// outlier (its studentized residual is about -76).
const char outlier_table[] =
    " 1     6.000   500.000   225.897\n"
    " 2     6.000   650.000   186.074\n"
    " 3     6.000   800.000   158.251\n"
    " 4     6.000   950.000   139.174\n"
    " 5     6.000  1100.000   121.756\n"
    " 6     6.000  1250.000   109.195\n"
    " 7     6.000  1400.000    98.960\n";

TEST(ReportAgreement, ChartPrintsTheNumbersOfFitJson) {
  struct {
    const char* what;
    std::string table;
    bool outlier;
  } cases[] = {
      {"the sample", sample(), false},
      {"a table with an outlier", outlier_table, true},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    scratch_dir::write("ELEMENT.DAT", c.table);
    const run_result r = run_elemfit("\n\n");
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    const nlohmann::json doc =
        nlohmann::json::parse(scratch_dir::read("FIT.JSON"));
    const std::string svg = scratch_dir::read("FIT.SVG");
    EXPECT_EQ(!doc["outliers"].empty(), c.outlier) << c.what;

    // The caption: p1 and its standard error down to the standard error's
    // second significant digit.
    std::string caption;
    for (const std::string& line :
         all(svg, "<text class=\"caption\"[^>]*>([^<]*)</text>")) {
      caption += (caption.empty() ? "" : " ") + line;
    }
    const double p1 = doc["p1"], se = doc["p1_standard_error"];
    const int d = std::clamp(1 - int(std::floor(std::log10(se))), 0, 15);
    EXPECT_NE(caption.find(visible("p1 = " + shown(p1, d) + " m,")),
              std::string::npos)
        << c.what << ": " << caption;
    EXPECT_NE(caption.find(visible("standard error " + shown(se, d) + " m")),
              std::string::npos)
        << c.what << ": " << caption;

    // Each marker's tooltip: the row's studentized residual to two decimals.
    const std::vector<std::string> tips =
        all(svg, "<title>(Element [0-9]+:[^<]*)</title>");
    ASSERT_EQ(tips.size(), doc["rows"].size()) << c.what;
    for (std::size_t i = 0; i < tips.size(); ++i) {
      const nlohmann::json& t = doc["rows"][i]["studentized"];
      const std::string want =
          "studentized residual " +
          (t.is_null() ? std::string("n/a")
                       : visible(fixed_ties_away(t.get<double>(), 2)));
      EXPECT_EQ(tips[i].substr(tips[i].size() -
                               std::min(tips[i].size(), want.size())),
                want)
          << c.what << ", element " << i + 1;
    }
  }
}

}  // namespace
