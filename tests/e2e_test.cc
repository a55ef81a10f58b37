// Runs the built elemfit in a scratch directory and checks the bytes it
// prints and writes, and its exit status.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/run_elemfit.h"
#include "tests/scratch_dir.h"

namespace {

// The last CR LF-terminated line of the console output.
std::string last_line(const std::string& out) {
  if (out.size() < 2) return "";
  std::size_t start = out.rfind("\r\n", out.size() - 3);
  return out.substr(start == std::string::npos ? 0 : start + 2);
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

TEST(Run, KeyboardAnswers) {
  struct {
    const char* what;
    std::string keyboard;
    int status;
    std::string last;  // prefix of the last console line
    bool fit_dat;      // FIT.DAT written
  } cases[] = {
      {"empty lines", "\n\n", 0, "RMS ERROR=", true},
      {"blank and digit", " x\n5\n", 0, "RMS ERROR=", true},
      {"CR LF", "\r\n\r\n", 0, "RMS ERROR=", true},
      {"last line without LF", "\n7", 0, "RMS ERROR=", true},
      {"letter", "y\n", 1, "*ERR* IO-07 ", false},
      {"sign", "+\n", 1, "*ERR* IO-07 ", false},
      {"tab", "\t\n", 1, "*ERR* IO-07 ", false},
      {"end of input", "", 1, "*ERR* IO-09 ", false},
      {"Ctrl-Z", "\x1a\n\n", 1, "*ERR* IO-09 ", false},
      {"Ctrl-Z later in the line", "5\x1a\n\n", 1, "*ERR* IO-09 ", false},
      {"letter at the chart", "\nq\n", 1, "*ERR* IO-07 ", true},
      {"end of input at the chart", "\n", 1, "*ERR* IO-09 ", true},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    scratch_dir::write("ELEMENT.DAT", sample());
    run_result r = run_elemfit(c.keyboard);
    EXPECT_EQ(r.status, c.status) << c.what;
    // The diagnostic's trace lines follow its first line.
    std::size_t err = r.out.find("*ERR*");
    std::string last =
        err == std::string::npos ? last_line(r.out) : r.out.substr(err);
    EXPECT_TRUE(starts_with(last, c.last)) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find("PRESS ENTER\r\n"), std::string::npos) << c.what;
    EXPECT_EQ(scratch_dir::read("PARNEW.DAT").size(), 168u) << c.what;
    EXPECT_EQ(scratch_dir::read("FIT.DAT").size(), c.fit_dat ? 9 * 34u : 0u)
        << c.what;
  }
}

TEST(Run, SampleTableGivesTheCheckedInResults) {
  scratch_dir dir;
  scratch_dir::write("ELEMENT.DAT", sample());
  run_result r = run_elemfit("\n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, source_file("tests/golden/sample.console"));
  // The annotated chart shown in the README.
  EXPECT_EQ(scratch_dir::read("FIT.SVG"), source_file("docs/fit-sample.svg"));
  EXPECT_EQ(scratch_dir::read("FIT.DAT"),
            source_file("tests/golden/sample.FIT.DAT"));
  EXPECT_EQ(scratch_dir::read("PARNEW.DAT"),
            source_file("tests/golden/sample.PARNEW.DAT"));
  EXPECT_EQ(scratch_dir::read("FIT.JSON"),
            source_file("tests/golden/sample.FIT.JSON"));
}

// The first n lines of a table, each with its LF.
std::string first_lines(const std::string& table, int n) {
  std::size_t end = 0;
  for (int i = 0; i < n; ++i) end = table.find('\n', end) + 1;
  return table.substr(0, end);
}

// A table cut short by an unreadable line or a Ctrl-Z runs exactly like the
// table of the lines before it; only standard error gains one line.
TEST(Run, ATableCutShortIsNotedOnStandardErrorOnly) {
  const std::string s = sample();
  const std::string note = "elemfit: ELEMENT.DAT line ";
  const std::string no_fit =
      "elemfit: the fit did not reach the best p1 (the table has no "
      "elements); do not use PARNEW.DAT or the lengths from it\n";
  struct {
    const char* what;
    std::string table;
    int lines_loaded;  // the table that the run amounts to
    std::string err;
  } cases[] = {
      {"tab in line 4",
       first_lines(s, 3) + " 4     8.000\t  862.000   147.787\n" +
           s.substr(first_lines(s, 4).size()),
       3,
       note + "4: a tab in the length field; the table ends before it "
              "(3 elements loaded)\n"},
      // No element, no fit: its warning follows the note, as it does in a
      // run of the empty table.
      {"every line unreadable", "one\ntwo\n", 0,
       note +
           "1: the element number field cannot be read; the table ends "
           "before it (0 elements loaded)\n" +
           no_fit},
      {"Ctrl-Z after line 5",
       first_lines(s, 5) + "\x1a\n" + s.substr(first_lines(s, 5).size()), 5,
       note + "6: a Ctrl-Z (end-of-file mark) ends the file there; the lines "
              "after it were not read (5 elements loaded)\n"},
      {"normal end", s, 10, ""},
  };
  for (const auto& c : cases) {
    std::string want_out, want_fit, want_par;
    int want_status;
    {
      scratch_dir dir;
      scratch_dir::write("ELEMENT.DAT", first_lines(c.table, c.lines_loaded));
      run_result r = run_elemfit("\n\n");
      EXPECT_EQ(r.err, c.lines_loaded == 0 ? no_fit : "") << c.what;
      want_out = r.out;
      want_status = r.status;
      want_fit = scratch_dir::read("FIT.DAT");
      want_par = scratch_dir::read("PARNEW.DAT");
    }
    scratch_dir dir;
    scratch_dir::write("ELEMENT.DAT", c.table);
    run_result r = run_elemfit("\n\n");
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.out, want_out) << c.what;
    EXPECT_EQ(r.status, want_status) << c.what;
    EXPECT_EQ(scratch_dir::read("FIT.DAT"), want_fit) << c.what;
    EXPECT_EQ(scratch_dir::read("PARNEW.DAT"), want_par) << c.what;
  }
}

TEST(Run, ResultFilesAreReplacedWhole) {
  scratch_dir dir;
  scratch_dir::write("ELEMENT.DAT", sample());
  scratch_dir::write("FIT.DAT", std::string(5000, 'f'));
  scratch_dir::write("PARNEW.DAT", std::string(5000, 'p'));
  run_result r = run_elemfit("\n\n");
  EXPECT_EQ(r.status, 0);
  std::string par = scratch_dir::read("PARNEW.DAT");
  ASSERT_EQ(par.size(), 168u);
  EXPECT_EQ(par.substr(0, 4), std::string("\xa0\0\0\0", 4));
  EXPECT_EQ(par.substr(164), std::string("\xa0\0\0\0", 4));
  std::string fit = scratch_dir::read("FIT.DAT");
  ASSERT_EQ(fit.size(), 9 * 34u);
  EXPECT_EQ(fit.substr(0, 24), "1480.000   6.000  94.606");
}

TEST(Run, AnEmptyTableEndsWithDivisionByZeroAndKeepsFitDat) {
  scratch_dir dir;
  scratch_dir::write("FIT.DAT", "old report\r\n");
  run_result r = run_elemfit("\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(scratch_dir::read("ELEMENT.DAT"), "");  // created empty
  EXPECT_EQ(scratch_dir::read("FIT.DAT"), "old report\r\n");
  EXPECT_EQ(scratch_dir::read("PARNEW.DAT").size(), 168u);
  // 1000 progress lines, the parameter line, PRESS ENTER, the diagnostic.
  std::size_t err = r.out.find("*ERR* KO-01 ");
  ASSERT_NE(err, std::string::npos) << r.out;
  std::string before = r.out.substr(0, err);
  EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 1002);
  EXPECT_TRUE(starts_with(before.substr(999 * 50), "1000 ")) << before;
  EXPECT_EQ(r.out.find("RMS"), std::string::npos);
}

// A fit that did not reach the best p1 completes the run and writes every
// file, then exits with 3; standard error says why after the note on
// FIT.PNG. A diagnostic, even after the report, keeps its status 1.
TEST(Run, AFitThatDidNotConvergeExitsWithThree) {
  // The second element's negative length keeps its model frequency below
  // zero wherever the fit goes.
  const std::string negative =
      " 1     6.000  1000.000   130.000\n"
      " 2     6.000  -600.000   300.000\n";
  const std::string warning =
      "elemfit: the fit did not reach the best p1 (the model frequency of "
      "element 2 is zero or below); do not use PARNEW.DAT or the lengths "
      "from it\n";
  const std::string png_note =
      "elemfit: FIT.PNG shows 0 of 2 elements; 1 and 2 lie outside its "
      "range (FIT.SVG shows them all)\n";
  const std::string no_elements =
      "elemfit: the fit did not reach the best p1 (the table has no "
      "elements); do not use PARNEW.DAT or the lengths from it\n";
  struct {
    const char* what;
    std::string table, keyboard;
    int status;
    std::string err;
    std::string last;  // prefix of the console's last line or diagnostic
  } cases[] = {
      {"negative length", negative, "\n\n", 3, png_note + warning,
       "RMS ERROR="},
      {"negative length, a letter at the chart", negative, "\nq\n", 1,
       png_note + warning, "*ERR* IO-07 "},
      {"empty table", "", "\n\n", 1, no_elements, "*ERR* KO-01 "},
      {"sample", sample(), "\n\n", 0, "", "RMS ERROR="},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    scratch_dir::write("ELEMENT.DAT", c.table);
    const run_result r = run_elemfit(c.keyboard);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    const std::size_t diag = r.out.find("*ERR*");
    EXPECT_TRUE(starts_with(
        diag == std::string::npos ? last_line(r.out) : r.out.substr(diag),
        c.last))
        << c.what << "\n"
        << r.out;
    EXPECT_EQ(scratch_dir::read("PARNEW.DAT").size(), 168u) << c.what;
    const bool converged = c.err.empty();
    const std::string json = scratch_dir::read("FIT.JSON");
    EXPECT_NE(
        json.find(converged ? "\"converged\": true,\n  \"verdict\": \"\",\n"
                            : "\"converged\": false,\n"),
        std::string::npos)
        << c.what << "\n"
        << json;
    // FIT.SVG's caption opens with the same warning, in red.
    const std::string svg = scratch_dir::read("FIT.SVG");
    const std::size_t first = svg.find("<text class=\"caption\"");
    ASSERT_NE(first, std::string::npos) << c.what;
    const std::string line = svg.substr(first, svg.find('\n', first) - first);
    EXPECT_EQ(
        line.find(">The fit did not reach the best p1 (") != std::string::npos,
        !converged)
        << c.what << "\n"
        << line;
    EXPECT_EQ(line.find("fill=\"#a00000\"") != std::string::npos, !converged)
        << c.what << "\n"
        << line;
  }
}

TEST(Run, RefusalsStopBeforeAnyFileIsWritten) {
  struct {
    const char* what;
    std::string table;
    std::string out;
  } cases[] = {
      {"order", " 2     6.000   500.000   280.000\n",
       "Elements not in correct order in ELEMENT.DAT!\r\n"},
      {"diameter range", " 1    40.000   500.000   280.000\n",
       "Element diameter out of range in ELEMENT.DAT!\r\n"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    scratch_dir::write("ELEMENT.DAT", c.table);
    scratch_dir::write("FIT.DAT", "old\r\n");
    run_result r = run_elemfit("\n\n");
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_FALSE(std::filesystem::exists("PARNEW.DAT")) << c.what;
    EXPECT_EQ(scratch_dir::read("FIT.DAT"), "old\r\n") << c.what;
  }
}

TEST(Run, UnwritableResultFileIsADiagnostic) {
  scratch_dir dir;
  scratch_dir::write("ELEMENT.DAT", sample());
  std::filesystem::create_symlink("/dev/full", "FIT.DAT");
  run_result r = run_elemfit("\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("*ERR* IO-09 FIT.DAT: No space left on device\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(scratch_dir::read("PARNEW.DAT").size(), 168u);
}

}  // namespace
