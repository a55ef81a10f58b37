// --model: each model's run writes its own parameter file and names it in
// FIT.JSON; the empirical model is the run without the option, byte for
// byte; a table the rod law cannot take is refused before any file is
// written; --cut reads the file that FIT.JSON's model names and never a
// stale PARNEW.DAT for a rod fit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "recio/numtext.h"
#include "recio/parnew.h"
#include "state/resonance.h"
#include "state/rodlaw.h"
#include "tests/run_elemfit.h"
#include "tests/scratch_dir.h"

namespace {

namespace fsys = std::filesystem;

const char stale[] = "old parameters";

// The parameters of a file elemfit wrote.
void parameters(const std::string& file, double (&p)[parnew_count]) {
  const std::string why = parnew_read(scratch_dir::read(file), p, file.c_str());
  ASSERT_EQ(why, "") << file;
}

nlohmann::json fit_json() {
  return nlohmann::json::parse(scratch_dir::read("FIT.JSON"));
}

// A directory with the sample table, a stale PARNEW.DAT and a run of
// elemfit with the given arguments in it.
struct sample_run {
  scratch_dir dir;
  run_result r;
  explicit sample_run(const std::string& args,
                      const std::string& table = sample()) {
    scratch_dir::write("ELEMENT.DAT", table);
    scratch_dir::write("PARNEW.DAT", stale);
    r = run_elemfit("\n\n", args, "timeout 60");
  }
};

TEST(ModelOption, EachModelWritesItsOwnParameterFile) {
  struct {
    const char* args;
    const char* model;
    const char* file;   // the parameter file written
    const char* other;  // left as it was, or not created
  } cases[] = {
      {"", "empirical", "PARNEW.DAT", "PARROD.DAT"},
      {"--model empirical", "empirical", "PARNEW.DAT", "PARROD.DAT"},
      {"--model rod", "rod", "PARROD.DAT", "PARNEW.DAT"},
  };
  for (const auto& c : cases) {
    sample_run run(c.args);
    EXPECT_EQ(run.r.status, 0) << c.args << run.r.err;
    const nlohmann::json j = fit_json();
    EXPECT_EQ(j["model"], c.model) << c.args;
    EXPECT_EQ(j["parameter_file"], c.file) << c.args;
    double p[parnew_count];
    parameters(c.file, p);
    EXPECT_EQ(p[0], j["p1"].get<double>()) << c.args;
    EXPECT_EQ(p[1],
              std::strcmp(c.model, "rod") == 0 ? rod_law_a : double(0.0547))
        << c.args;
    for (std::size_t i = 3; i < parnew_count; ++i) EXPECT_EQ(p[i], 0) << i;
    if (std::strcmp(c.other, "PARNEW.DAT") == 0) {
      EXPECT_EQ(scratch_dir::read("PARNEW.DAT"), stale) << c.args;
    } else {
      EXPECT_FALSE(fsys::exists(c.other)) << c.args;
    }
    for (const char* f : {"FIT.DAT", "FIT.PNG", "FIT.SVG"})
      EXPECT_TRUE(fsys::exists(f)) << c.args << f;
    const std::string svg = scratch_dir::read("FIT.SVG");
    EXPECT_NE(svg.find(std::string(">") + c.model + " model: 9 elements;"),
              std::string::npos)
        << c.args;
  }
}

// The rod law's run on the sample, pinned: every build (native, Windows,
// ARM, WebAssembly) that runs this suite must write the same bits, through
// the project's own logarithm.
TEST(ModelOption, RodRunGivesTheCheckedInResults) {
  sample_run run("--model rod");
  EXPECT_EQ(run.r.status, 0);
  EXPECT_EQ(run.r.out, source_file("tests/golden/sample-rod.console"));
  EXPECT_EQ(scratch_dir::read("PARROD.DAT"),
            source_file("tests/golden/sample-rod.PARROD.DAT"));
  EXPECT_EQ(scratch_dir::read("FIT.DAT"),
            source_file("tests/golden/sample-rod.FIT.DAT"));
}

// The sample's rods are not bare rods: under the rod law the check frees A
// alone and fires, on standard error, in FIT.SVG's caption and in FIT.JSON,
// with the empirical model's RMS error beside.
TEST(ModelOption, RodRunChecksTheLawsConstant) {
  sample_run run("--model rod");
  EXPECT_EQ(run.r.status, 0);
  const std::string line =
      "elemfit: the model's shortening of bare rods does not fit these rods "
      "(A would be -0.689, not 0.243; F = 87.7 against 12.2): lengths for "
      "other diameters and frequencies may be off by several mm; with --model "
      "empirical the RMS error would be 0.193 MHz\n";
  EXPECT_NE(run.r.err.find(line), std::string::npos) << run.r.err;
  // In the caption, "--model" as typed and kept with its name.
  EXPECT_NE(scratch_dir::read("FIT.SVG").find("with --model\u00a0empirical"),
            std::string::npos);
  const nlohmann::json check = fit_json()["model_check"];
  ASSERT_EQ(check["tests"].size(), 1u);
  EXPECT_EQ(check["tests"][0]["freed"], "A");
  EXPECT_EQ(check["tests"][0]["fires"], true);
  EXPECT_EQ(check["outcome"],
            "the model's shortening of bare rods does not fit");
}

// --model empirical is the run without the option, every byte of it.
TEST(ModelOption, EmpiricalIsTheDefaultByteForByte) {
  sample_run plain("");
  std::string files[6];
  int k = 0;
  for (const char* f :
       {"PARNEW.DAT", "FIT.DAT", "FIT.PNG", "FIT.SVG", "FIT.JSON"})
    files[k++] = scratch_dir::read(f);
  sample_run chosen("--model empirical");
  EXPECT_EQ(chosen.r.status, plain.r.status);
  EXPECT_EQ(chosen.r.out, plain.r.out);
  EXPECT_EQ(chosen.r.err, plain.r.err);
  k = 0;
  for (const char* f :
       {"PARNEW.DAT", "FIT.DAT", "FIT.PNG", "FIT.SVG", "FIT.JSON"})
    EXPECT_EQ(scratch_dir::read(f), files[k++]) << f;
  EXPECT_EQ(plain.r.out, source_file("tests/golden/sample.console"));
}

// Refused (2) with nothing written: where the rod law has no value (L/D of
// 2, below e), a model elemfit does not know, --model with --cut.
TEST(ModelOption, RefusalsWriteNothing) {
  const std::string short_rod =
      " 1     6.000   988.979   143.000\n"
      " 2    30.000    60.000   143.000\n"
      " 0\n";
  struct {
    const char* args;
    std::string table;
    const char* says;  // on standard error
  } cases[] = {
      {"--model rod", short_rod, "elemfit: element 2 has L/D 2.0, where"},
      {"--model bogus", sample(), "--model takes empirical or rod"},
      {"--model rod --cut 145 6", sample(), "--cut takes the model from"},
  };
  for (const auto& c : cases) {
    sample_run run(c.args, c.table);
    EXPECT_EQ(run.r.status, 2) << c.args;
    EXPECT_NE(run.r.err.find(c.says), std::string::npos) << run.r.err;
    for (const char* f :
         {"PARROD.DAT", "FIT.DAT", "FIT.PNG", "FIT.SVG", "FIT.JSON"})
      EXPECT_FALSE(fsys::exists(f)) << c.args << f;
    EXPECT_EQ(scratch_dir::read("PARNEW.DAT"), stale) << c.args;
  }
  // The same table fits under the empirical model.
  sample_run fits("", short_rod);
  EXPECT_EQ(fits.r.status, 0) << fits.r.err;
}

// Elements outside the calibrated L/D range are named in one note.
TEST(ModelOption, ElementsOutsideTheCalibrationAreNamedOnce) {
  sample_run run("--model rod");
  EXPECT_EQ(run.r.status, 0);
  EXPECT_NE(run.r.err.find("elemfit: elements 7, 8 and 9 have L/D 41.5, "
                           "25.3 and 20.1, outside L/D 50 to 2583,"),
            std::string::npos)
      << run.r.err;
  sample_run plain("");
  EXPECT_EQ(plain.r.err.find("L/D"), std::string::npos) << plain.r.err;
}

// The length of a rod cut, as elemfit prints it.
std::string rod_length_text(double p1, double mhz, double diameter_mm) {
  const model_kind was = selected_model;
  selected_model = model_kind::rod;
  const double l =
      resonance_length(mhz, diameter_mm * mm_to_m, p1, rod_law_a, 0) / mm_to_m;
  selected_model = was;
  return fixed_ties_away_or_shortest(l, 2);
}

TEST(ModelOption, CutReadsTheFileThatFitJsonNames) {
  // A rod fit beside a stale PARNEW.DAT of another fit: the rod law's
  // length, from PARROD.DAT.
  {
    sample_run run("--model rod");
    scratch_dir::write("PARNEW.DAT",
                       source_file("tests/golden/sample.PARNEW.DAT"));
    const double p1 = fit_json()["p1"].get<double>();
    const run_result r = run_elemfit("", "--cut 145 6");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string want = rod_length_text(p1, 145, 6);
    EXPECT_NE(r.out.find(" " + want + " "), std::string::npos) << r.out << want;
  }
  struct {
    const char* what;
    void (*change)();
    const char* says;
  } refusals[] = {
      {"no FIT.JSON, PARROD.DAT alone", [] { fsys::remove("FIT.JSON"); },
       "PARROD.DAT is a rod fit's, and without FIT.JSON"},
      {"FIT.JSON of another rod fit",
       [] {
         std::string j = scratch_dir::read("FIT.JSON");
         const std::size_t at = j.find("\"p1\": ") + 6;
         j.insert(at, "1");
         scratch_dir::write("FIT.JSON", j);
       },
       "is from another fit (its p1 is not PARROD.DAT's)"},
      {"no PARROD.DAT beside a rod FIT.JSON, a stale PARNEW.DAT",
       [] { fsys::rename("PARROD.DAT", "PARNEW.DAT"); },
       "there is no PARROD.DAT here"},
      {"FIT.JSON unreadable, PARROD.DAT alone",
       [] { scratch_dir::write("FIT.JSON", "{\"model\": "); },
       "PARROD.DAT is a rod fit's, and without FIT.JSON"},
  };
  for (const auto& c : refusals) {
    sample_run run("--model rod");
    fsys::remove("PARNEW.DAT");
    c.change();
    const run_result r = run_elemfit("", "--cut 145 6");
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << r.err;
  }
}

// A rod cut that cannot be printed is refused in the rod law's words, with
// its own file: a 0.001 mm rod tuned so high that it comes out 0.0045 mm
// long, just above where the law starts to rise with the length.
TEST(ModelOption, RodCutRefusalNamesParrodDat) {
  sample_run run("--model rod");
  ASSERT_EQ(run.r.status, 0);
  const double p1 = fit_json()["p1"].get<double>();
  const double stretched = effective_base<plain_ops>(
      model_kind::rod, 0.0045 * mm_to_m, 0.001 * mm_to_m, rod_law_a, 0);
  const std::string mhz =
      fixed_ties_away_or_shortest(model_constant / (p1 + stretched), 3);
  const run_result r = run_elemfit("", "--cut " + mhz + " 0.001");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "elemfit: --cut: no length can be given for " + mhz +
                       " MHz on 0.001 mm with PARROD.DAT's parameters (the "
                       "length comes out at 0.00 mm)\n");
}

// The table: five 6 mm rods that NEC-2 puts at 143 to 147 MHz, bare
// rods in free space; and the same rods 30 mm longer, a setup's offset.
std::string six_mm_rods(int longer_mm) {
  const double lengths[] = {988.979, 982.007, 975.132, 968.352, 961.665};
  std::string t;
  for (int i = 0; i < 5; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%2d     6.000  %8.3f   %7.3f\n", i + 1,
                  lengths[i] + longer_mm, 143.0 + i);
    t += line;
  }
  return t + " 0\n";
}

// --cut's table rows, each split into its columns.
std::vector<std::vector<std::string>> cut_rows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line) && !line.empty()) {
    std::istringstream words(line);
    std::vector<std::string> cols;
    for (std::string w; words >> w;) cols.push_back(w);
    rows.push_back(cols);
  }
  return rows;
}

// Under the rod law a table of bare rods vouches for other diameters and
// bands: the lengths meet NEC-2's within 0.5 % and lie inside their
// intervals. The empirical model gives no interval there; a rod table with
// a setup's offset gives one only within its frequencies; a rod beyond the
// law's calibrated L/D gets none.
TEST(ModelOption, RodCutReachesWhereTheLawIsVouchedFor) {
  struct row {
    double nec_mm;       // NEC-2's length, or 0 where none is compared
    const char* reason;  // part of the row's n/a line; empty for an interval
  };
  struct {
    const char* what;
    const char* model;
    int longer_mm;
    const char* pairs;
    std::vector<row> rows;
  } cases[] = {
      {"bare rods, rod law",
       "--model rod",
       0,
       "145 16 50 6",
       {{957.6, ""}, {2865.5, ""}}},
      {"bare rods, empirical",
       "",
       0,
       "145 16 50 6",
       {{0, "the table's diameters are 6.000 to 6.000 mm"},
        {0, "the table's frequencies are 143.000 to 147.000 MHz"}}},
      {"an offset, rod law",
       "--model rod",
       30,
       "145 6 50 6 145 16",
       {{0, ""},
        {0,
         "need not carry to other bands, so nothing checks a length for "
         "50.000 MHz: measure one rod near 50.000 MHz"},
        {0, ""}}},
      {"beyond the calibration",
       "--model rod",
       0,
       "145 0.3 450 25",
       {{0, "the rod's L/D is 3329.8, outside L/D 50 to 2583"},
        {0, "outside L/D 50 to 2583, where the rod law was calibrated"}}},
  };
  for (const auto& c : cases) {
    sample_run run(c.model, six_mm_rods(c.longer_mm));
    ASSERT_EQ(run.r.status, 0) << c.what << run.r.err;
    const run_result r = run_elemfit("", std::string("--cut ") + c.pairs);
    EXPECT_EQ(r.status, 0) << c.what << r.err;
    const auto got = cut_rows(r.out);
    ASSERT_EQ(got.size(), c.rows.size()) << c.what << r.out;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const row& want = c.rows[i];
      const std::vector<std::string>& cols = got[i];
      ASSERT_EQ(cols.size(), 6u) << c.what << r.out;
      const std::string name = cols[0] + " MHz on " + cols[1] + " mm";
      const std::string na = "elemfit: " + name + ": the interval is n/a: ";
      const std::size_t at = r.err.find(na);
      if (*want.reason != '\0') {
        EXPECT_EQ(cols[3], "n/a") << c.what << r.out;
        EXPECT_EQ(cols[4], "n/a") << c.what << r.out;
        ASSERT_NE(at, std::string::npos) << c.what << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        EXPECT_NE(line.find(want.reason), std::string::npos) << line;
        continue;
      }
      EXPECT_EQ(at, std::string::npos) << c.what << r.err;
      ASSERT_NE(cols[3], "n/a") << c.what << r.out;
      ASSERT_NE(cols[4], "n/a") << c.what << r.out;
      if (want.nec_mm == 0) continue;
      const double length = std::stod(cols[2]);
      EXPECT_NEAR(length, want.nec_mm, 0.005 * want.nec_mm) << c.what << name;
      EXPECT_LE(std::stod(cols[3]), want.nec_mm) << c.what << name;
      EXPECT_GE(std::stod(cols[4]), want.nec_mm) << c.what << name;
    }
  }
}

}  // namespace
