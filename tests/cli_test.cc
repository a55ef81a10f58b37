// The command line: --help and --version answer and touch no file; --cut
// reads PARNEW.DAT and FIT.JSON and touches nothing either; any other
// argument is refused before anything is read or written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "tests/run_elemfit.h"
#include "tests/scratch_dir.h"

namespace {

// Names and contents of the files in the current directory.
std::vector<std::pair<std::string, std::string>> listing() {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    std::string name = e.path().filename().string();
    files.emplace_back(name, scratch_dir::read(name));
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(CommandLine, HelpAndVersionTouchNoFile) {
  const std::string help_start =
      "Usage: elemfit [--model empirical|rod] [--help | --version | --cut MHZ "
      "MM "
      "...]\n";
  const std::string version = std::string("elemfit ") + ELEMFIT_VERSION + "\n";
  struct {
    const char* args;
    bool with_files;  // a table and earlier results in the directory
    std::string out;  // what standard output starts with
    bool whole;       // ... or is exactly
  } cases[] = {
      {"--help", false, help_start, false},
      {"--help", true, help_start, false},
      {"--version", false, version, true},
      {"--version", true, version, true},
      {"--version --help", false, version, true},
      {"--help --version", true, help_start, false},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    if (c.with_files) {
      scratch_dir::write("ELEMENT.DAT", sample());
      scratch_dir::write("FIT.DAT", "old report\r\n");
      scratch_dir::write("PARNEW.DAT", "old parameters");
    }
    const auto before = listing();
    run_result r = run_elemfit("\n\n", c.args);
    EXPECT_EQ(r.status, 0) << c.args;
    if (c.whole) {
      EXPECT_EQ(r.out, c.out) << c.args;
    } else {
      EXPECT_EQ(r.out.compare(0, c.out.size(), c.out), 0) << c.args << r.out;
    }
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << c.args;
    EXPECT_EQ(listing(), before) << c.args;
  }
}

TEST(CommandLine, HelpTellsHowToAnswerTheWaitsInAScript) {
  scratch_dir dir;
  run_result r = run_elemfit("\n\n", "--help");
  EXPECT_NE(r.out.find("printf '\\n\\n' | elemfit\n"), std::string::npos)
      << r.out;
  for (const char* file : {"ELEMENT.DAT", "PARNEW.DAT", "FIT.DAT", "FIT.PNG",
                           "FIT.SVG", "FIT.JSON"}) {
    EXPECT_NE(r.out.find(file), std::string::npos) << file;
  }
  // Fits a terminal of 80 columns.
  std::size_t start = 0;
  for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 79u) << r.out.substr(start, end - start);
  }
}

TEST(CommandLine, OtherArgumentsAreRefusedAndTouchNothing) {
  const std::string usage =
      "Usage: elemfit [--model empirical|rod] [--help | --version | --cut MHZ "
      "MM "
      "...]\n"
      "Run elemfit --help for more.\n";
  struct {
    const char* args;  // as the shell reads them
    const char* why;   // standard error's first line
  } cases[] = {
      {"--bogus", "'--bogus' is not an option"},
      {"--cutt 145 6", "'--cutt' is not an option"},
      {"-h", "'-h' is not an option"},
      {"--helpme", "'--helpme' is not an option"},
      {"ELEMENT.DAT -v", "'ELEMENT.DAT' is not an option"},
      {"-", "'-' is not an option"},
      {"''", "'' is not an option"},
      {"--", "'--' is not an option"},
      {"--help --bogus", "'--bogus' is not an option"},
      {"--version extra", "'extra' is not an option"},
      {"--help --help", "--help is given twice"},
      {"--cut 145 6 --cut 146 6", "--cut is given twice"},
      {"--cut 145 6 --version", "--version after the values of --cut"},
      {"--cut 145 6 --bogus", "'--bogus' is not an option"},
  };
  for (const auto& c : cases) {
    for (bool with_files : {false, true}) {
      scratch_dir dir;
      if (with_files) {
        scratch_dir::write("ELEMENT.DAT", sample());
        scratch_dir::write("FIT.DAT", "old report\r\n");
        scratch_dir::write("PARNEW.DAT", "old parameters");
      }
      const auto before = listing();
      run_result r = run_elemfit("\n\n", c.args, "timeout 20");
      EXPECT_EQ(r.status, 2) << c.args;
      EXPECT_EQ(r.out, "") << c.args;
      EXPECT_EQ(r.err, std::string("elemfit: ") + c.why + "\n" + usage)
          << c.args;
      // No ELEMENT.DAT created, no result written, no lock file left.
      EXPECT_EQ(listing(), before) << c.args;
    }
  }
}

TEST(CommandLine, HelpThatCannotBeWrittenFails) {
  scratch_dir dir;
  std::string cmd = elemfit_command() + " --help > /dev/full 2>/dev/null";
  int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

// Names, kinds and contents of everything in the current directory; a file
// that is not a regular one is never opened.
std::vector<std::string> snapshot() {
  std::vector<std::string> items;
  for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
    std::string item = e.path().string();
    if (e.is_symlink()) {
      item += " -> " + std::filesystem::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      item += " = " + scratch_dir::read(e.path().string());
    } else {
      item += e.is_directory() ? " (directory)" : " (other)";
    }
    items.push_back(item);
  }
  std::sort(items.begin(), items.end());
  return items;
}

// The sample's PARNEW.DAT with the bytes from at replaced.
std::string sample_parnew(std::size_t at = 0, const std::string& bytes = "") {
  std::string p = source_file("tests/golden/sample.PARNEW.DAT");
  p.replace(at, bytes.size(), bytes);
  return p;
}

std::string le_double(double v) {
  std::string b(8, '\0');
  std::memcpy(b.data(), &v, 8);
  return b;
}

// The sample's FIT.JSON with the verdict given as its lines after
// "stopped_by" (empty: none, as an earlier elemfit wrote it), and the edits
// (from, to) made after that.
std::string sample_json(
    const std::string& verdict =
        "  \"converged\": true,\n  \"verdict\": \"\",\n",
    const std::vector<std::pair<std::string, std::string>>& edits = {}) {
  std::string j = source_file("tests/golden/sample.FIT.JSON");
  const std::size_t at = j.find('\n', j.find("\"stopped_by\"")) + 1;
  std::size_t end = at;
  for (const char* key : {"  \"converged\"", "  \"verdict\""}) {
    if (j.compare(end, std::strlen(key), key) == 0) end = j.find('\n', end) + 1;
  }
  j.replace(at, end - at, verdict);
  for (const auto& [from, to] : edits) {
    const std::size_t i = j.find(from);
    if (i != std::string::npos) j.replace(i, from.size(), to);
  }
  return j;
}

// The sample's results: ELEMENT.DAT, PARNEW.DAT and FIT.JSON (the sample's,
// saying that the fit converged, unless another is given).
void lay_out_sample_results(const std::string& fit_json = sample_json()) {
  scratch_dir::write("ELEMENT.DAT", sample());
  scratch_dir::write("PARNEW.DAT",
                     source_file("tests/golden/sample.PARNEW.DAT"));
  scratch_dir::write("FIT.JSON", fit_json);
}

// Every refusal: status 2, one line on standard error naming the problem,
// nothing on standard output, no file changed or made. None waits (the
// PARNEW.DAT that is a FIFO has no writer).
TEST(CutCommand, RefusalsPrintOneLineAndTouchNothing) {
  enum { results, no_parnew, parnew_dir, parnew_fifo, parnew_bytes };
  struct {
    const char* what;
    const char* args;
    int layout;
    std::string parnew;   // for parnew_bytes
    const char* problem;  // part of the line on standard error
    std::string fit_json = sample_json();
  } cases[] = {
      {"no value", "--cut", results, "", "pairs of a frequency"},
      {"one value", "--cut 145", results, "", "not 1 value"},
      {"three values", "--cut 145 6 28", results, "", "not 3 values"},
      {"letters", "--cut abc 6", results, "",
       "frequency 'abc' is not a number"},
      {"negative", "--cut 145 -5", results, "",
       "diameter '-5' is not a number"},
      {"zero", "--cut 0 6", results, "", "frequency '0'"},
      {"nan", "--cut nan 6", results, "", "frequency 'nan'"},
      {"inf", "--cut 145 inf", results, "", "diameter 'inf'"},
      {"trailing junk", "--cut 145MHz 6", results, "", "frequency '145MHz'"},
      {"a bad pair after a good one", "--cut 145 6 28 x", results, "",
       "diameter 'x'"},
      {"frequency too high", "--cut 145 6 5000 6", results, "",
       "no length resonates at 5000.000 MHz on a diameter of 6.000 mm"},
      // Below the table's resolution a value would print as 0.000.
      {"frequency far below the resolution", "--cut 1e-300 6", results, "",
       "--cut: the frequency '1e-300' is below 0.001 MHz, the resolution of "
       "the element table"},
      {"frequency just below the resolution", "--cut 145 6 0.00099 6", results,
       "", "the frequency '0.00099' is below 0.001 MHz"},
      {"diameter below the resolution", "--cut 145 1e-4", results, "",
       "the diameter '1e-4' is below 0.001 mm"},
      {"a fit that did not converge", "--cut 145 6", results, "",
       "elemfit: --cut: the fit did not reach the best p1 (a model frequency "
       "is below zero); its lengths must not be used; correct ELEMENT.DAT and "
       "run elemfit again\n",
       sample_json("  \"converged\": false,\n"
                   "  \"verdict\": \"a model frequency is below zero\",\n")},
      {"a fit that did not converge, without a verdict", "--cut 145 6", results,
       "",
       "(FIT.JSON says so); its lengths must not be used; correct ELEMENT.DAT",
       sample_json("  \"converged\": false,\n")},
      // Decided before the lengths: no length of a failed fit is refused
      // for a reason of its own.
      {"a fit that did not converge, and a frequency too high", "--cut 5000 6",
       results, "", "the fit did not reach the best p1",
       sample_json("  \"converged\": false,\n")},
      {"no PARNEW.DAT", "--cut 145 6", no_parnew, "",
       "there is no PARNEW.DAT here; run elemfit in this directory first"},
      {"PARNEW.DAT a directory", "--cut 145 6", parnew_dir, "",
       "PARNEW.DAT cannot be read: not a regular file; run elemfit"},
      {"PARNEW.DAT a FIFO", "--cut 145 6", parnew_fifo, "",
       "PARNEW.DAT cannot be read: not a regular file; run elemfit"},
      {"PARNEW.DAT short", "--cut 145 6", parnew_bytes,
       sample_parnew().substr(0, 100),
       "PARNEW.DAT is 100 bytes long, not 168; run elemfit"},
      {"PARNEW.DAT long", "--cut 145 6", parnew_bytes, sample_parnew() + "more",
       "PARNEW.DAT is longer than 168 bytes; run elemfit"},
      {"PARNEW.DAT unframed", "--cut 145 6", parnew_bytes,
       sample_parnew(164, std::string(4, '\0')), "not one record of 160 bytes"},
      {"p1 not finite", "--cut 145 6", parnew_bytes,
       sample_parnew(4, le_double(NAN)),
       "PARNEW.DAT holds a p1 that is not a finite number; run elemfit"},
      {"p2 of 1", "--cut 145 6", parnew_bytes,
       sample_parnew(12, le_double(1.0)),
       "PARNEW.DAT holds p2 = 1, which the model cannot use"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    lay_out_sample_results(c.fit_json);
    switch (c.layout) {
      case no_parnew:
        std::filesystem::remove("PARNEW.DAT");
        break;
      case parnew_dir:
        std::filesystem::remove("PARNEW.DAT");
        std::filesystem::create_directory("PARNEW.DAT");
        break;
      case parnew_fifo:
        std::filesystem::remove("PARNEW.DAT");
        ASSERT_EQ(::mkfifo("PARNEW.DAT", 0644), 0);
        break;
      case parnew_bytes:
        scratch_dir::write("PARNEW.DAT", c.parnew);
        break;
    }
    const auto before = snapshot();
    run_result r = run_elemfit("\n\n", c.args, "timeout 20");
    EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << "\n"
                                                               << r.err;
    EXPECT_EQ(r.err.rfind("elemfit: ", 0), 0u) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << c.what << "\n"
                                                        << r.err;
    EXPECT_EQ(snapshot(), before) << c.what;
  }
}

// An empty table (elemfit run in the wrong directory) ends with KO-01 and
// leaves PARNEW.DAT with the unfitted p1 and FIT.JSON with 0 elements:
// --cut refuses it.
TEST(CutCommand, AnEmptyTableLeavesNoLengthToCut) {
  scratch_dir dir;
  run_result fit = run_elemfit("\n\n", "", "timeout 60");
  ASSERT_EQ(fit.status, 1) << fit.out;
  ASSERT_NE(fit.out.find("KO-01"), std::string::npos) << fit.out;
  const auto before = snapshot();
  run_result r = run_elemfit("", "--cut 145 6", "timeout 20");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      "elemfit: --cut: PARNEW.DAT holds no fit (FIT.JSON has 0 elements); "
      "correct ELEMENT.DAT and run elemfit again\n");
  EXPECT_EQ(snapshot(), before);
}

// The sample's lengths and intervals, and what standard error says: that
// the fit could not be checked, the outliers the lengths include, the
// reason for every n/a (one line for each row that has one) and the
// lengths extrapolated. Nothing is touched, and the fit never runs.
TEST(CutCommand, SampleLengthsAndWhatStandardErrorSays) {
  const std::string head =
      "frequency_mhz diameter_mm length_mm pi95_low_mm pi95_high_mm\n";
  const std::string l145 = "      145.000       6.000    893.97";
  const std::string l28 = "       28.000       6.000   5462.64";
  const std::string with = head + l145 + "      890.38       897.58\n" + l28 +
                           "     5368.91      5559.58\n";
  const std::string without = head + l145 + "         n/a          n/a\n" +
                              l28 + "         n/a          n/a\n";
  const std::string outside =
      "elemfit: 28.000 MHz on 6.000 mm lies outside the fitted table (94.606 "
      "to "
      "283.469 MHz, 6.000 to 16.000 mm): the length is extrapolated\n";
  auto unchecked = [](const std::string& why) {
    return "elemfit: the fit could not be checked (" + why +
           "); these lengths come from PARNEW.DAT unchecked: run elemfit again "
           "to check it\n"
           "elemfit: 145.000 MHz on 6.000 mm: the interval is n/a: no FIT.JSON "
           "of this fit gives the scatter\n"
           "elemfit: 28.000 MHz on 6.000 mm: the interval is n/a: no FIT.JSON "
           "of this fit gives the scatter\n";
  };
  const std::string converged =
      "  \"converged\": true,\n  \"verdict\": \"\",\n";
  struct {
    const char* what;
    int json;  // 0 as given, 1 none, 2 a directory
    std::string fit_json, args, out, err;
  } cases[] = {
      {"FIT.JSON of the same fit", 0, sample_json(), "--cut 145 6 28 6", with,
       outside},
      {"no FIT.JSON", 1, "", "--cut 145 6 28 6", without,
       unchecked("there is no FIT.JSON here")},
      {"FIT.JSON of another fit", 0,
       sample_json(converged, {{"0.13170373535387378", "0.1317037353538738"}}),
       "--cut 145 6 28 6", without,
       unchecked("FIT.JSON is from another fit (its p1 is not PARNEW.DAT's)")},
      {"FIT.JSON cut short", 0, sample_json().substr(0, 300),
       "--cut 145 6 28 6", without,
       unchecked("FIT.JSON cannot be read (it is no JSON object)")},
      {"FIT.JSON a directory", 2, "", "--cut 145 6 28 6", without,
       unchecked("FIT.JSON cannot be read (not a regular file)")},
      {"FIT.JSON of an earlier elemfit", 0, sample_json(""), "--cut 145 6 28 6",
       with,
       "elemfit: the fit could not be checked (FIT.JSON does not say whether "
       "it "
       "converged: an earlier elemfit wrote it); run elemfit again to check "
       "it\n" +
           outside},
      {"outliers", 0,
       sample_json(converged, {{"\"outliers\": []", "\"outliers\": [4, 7]"}}),
       "--cut 145 6 28 6", with,
       "elemfit: FIT.JSON names elements 4 and 7 as outliers; these lengths "
       "include them: check those measurements and run elemfit again\n" +
           outside},
      {"no scatter", 0,
       sample_json(converged, {{"\"p1_standard_error\": 0.0002456487379959457",
                                "\"p1_standard_error\": 0.0"},
                               {"\"residual_sd_mhz\": 0.2043852720748448",
                                "\"residual_sd_mhz\": 0.0"}}),
       "--cut 145 6 28 6", without,
       "elemfit: 145.000 MHz on 6.000 mm: the interval is n/a: the table shows "
       "no scatter; the interval cannot be estimated\n"
       "elemfit: 28.000 MHz on 6.000 mm: the interval is n/a: the table shows "
       "no scatter; the interval cannot be estimated\n" +
           outside},
      // Near zero the model's frequency falls within t * s of the target at
      // every longer length.
      {"a target within t * s of zero", 0, sample_json(), "--cut 145 6 0.3 16",
       head + l145 +
           "      890.38       897.58\n"
           "        0.300      16.000 528218.19   205303.82          n/a\n",
       "elemfit: 0.300 MHz on 16.000 mm: pi95_high_mm is n/a: no length is "
       "long "
       "enough to leave the 95 % prediction interval (the target lies within t "
       "* s = 0.471 MHz of zero)\n"
       "elemfit: 0.300 MHz on 16.000 mm lies outside the fitted table (94.606 "
       "to "
       "283.469 MHz, 6.000 to 16.000 mm): the length is extrapolated\n"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    lay_out_sample_results(c.fit_json);
    switch (c.json) {
      case 1:
        std::filesystem::remove("FIT.JSON");
        break;
      case 2:
        std::filesystem::remove("FIT.JSON");
        std::filesystem::create_directory("FIT.JSON");
        break;
    }
    const auto before = snapshot();
    run_result r = run_elemfit("", c.args, "timeout 20");
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(snapshot(), before) << c.what;
  }
}

// Lengths that cannot be written end with status 1 and the reason, like
// the help; a closed standard output counts as one that cannot be written.
TEST(CutCommand, OutputThatCannotBeWrittenFails) {
  for (const char* to : {"> /dev/full", ">&-"}) {
    scratch_dir dir;
    lay_out_sample_results();
    const auto before = snapshot();
    std::string cmd = elemfit_command() + " --cut 145 6 " + to + " 2> ../cut-" +
                      dir.path().filename().string() + ".err";
    int rc = std::system(cmd.c_str());
    const std::string err_file =
        "../cut-" + dir.path().filename().string() + ".err";
    const std::string err = scratch_dir::read(err_file);
    std::filesystem::remove(err_file);
    ASSERT_TRUE(WIFEXITED(rc)) << to;
    EXPECT_EQ(WEXITSTATUS(rc), 1) << to;
    EXPECT_EQ(err.rfind("elemfit: standard output: ", 0), 0u) << to << err;
    EXPECT_EQ(snapshot(), before) << to;
  }
}

}  // namespace
