// The command line: --help and --version answer and touch no file; --cut
// reads PARNEW.DAT and FIT.JSON and touches nothing either; any other
// argument is refused before anything is read or written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "fit/cut.h"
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
  // The rule for cutting in its one wording, however the lines break.
  std::string joined = r.out;
  std::replace(joined.begin(), joined.end(), '\n', ' ');
  EXPECT_NE(joined.find(cut_rule), std::string::npos) << r.out;
  EXPECT_NE(joined.find(cut_rule_no_interval), std::string::npos) << r.out;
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

// Every refusal: status 2 (1 for a file that is there but cannot be read),
// one line on standard error naming the problem, nothing on standard
// output, no file changed or made. None waits (the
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
    int status = 2;  // 1 where a file is there but cannot be read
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
       "PARNEW.DAT cannot be read: not a regular file; run elemfit",
       sample_json(), 1},
      {"PARNEW.DAT a FIFO", "--cut 145 6", parnew_fifo, "",
       "PARNEW.DAT cannot be read: not a regular file; run elemfit",
       sample_json(), 1},
      // A FIT.JSON of this fit that says it did not converge refuses,
      // whatever else is damaged in it.
      {"a fit that did not converge, with an outlier of 99", "--cut 145 6",
       results, "", "--cut: the fit did not reach the best p1 (FIT.JSON says",
       sample_json("  \"converged\": false,\n",
                   {{"\"outliers\": []", "\"outliers\": [99]"}})},
      {"a fit that did not converge, without its standard error", "--cut 145 6",
       results, "", "--cut: the fit did not reach the best p1 (FIT.JSON says",
       sample_json("  \"converged\": false,\n",
                   {{"\"p1_standard_error\"", "\"p1_se\""}})},
      // The verdict is printed without its control characters.
      {"a fit that did not converge, with escapes in its verdict",
       "--cut 145 6", results, "",
       "(?[2J?[1;1Hall fine?elemfit: 0 ok); its lengths must not be used",
       sample_json("  \"converged\": false,\n  \"verdict\": "
                   "\"\\u001b[2J\\u001b[1;1Hall fine\\nelemfit: 0 ok\",\n")},
      // A length that prints as 0.00 mm is no length.
      {"p2 of -1.7e308", "--cut 145 6", parnew_bytes,
       sample_parnew(12, le_double(-1.7e308)),
       "--cut: no length can be given for 145.000 MHz on 6.000 mm with "
       "PARNEW.DAT's parameters (the length comes out at 0.00 mm)"},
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
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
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

// The sample's lengths and intervals, the status, and what standard error
// says: that the fit could not be checked (5), the outliers the lengths
// include (4), and the reason for every n/a (one line for each row that has
// one), an interval being given only where the table reaches. Nothing is
// touched, and the fit never runs.
TEST(CutCommand, SampleLengthsAndWhatStandardErrorSays) {
  const std::string head =
      "frequency_mhz diameter_mm length_mm pi95_low_mm pi95_high_mm "
      "trim_khz_per_mm\n";
  const std::string l145 = "      145.000       6.000    893.97";
  const std::string l28 = "       28.000       6.000   5462.64";
  const std::string t145 = "           132.6\n";
  const std::string t28 = "             4.9\n";
  const std::string na = "         n/a          n/a";
  const std::string with =
      head + l145 + "      890.38       897.58" + t145 + l28 + na + t28;
  const std::string without = head + l145 + na + t145 + l28 + na + t28;
  // Where a row has no interval, what to do instead, with the length 3 %
  // long.
  auto instead = [](const char* mm) {
    return std::string(
               "; with no interval, measure one rod near the target first, or "
               "cut 3 % long, measure, then trim toward the length (3 % "
               "long: ") +
           mm + " mm)\n";
  };
  const std::string outside =
      "elemfit: 28.000 MHz on 6.000 mm: the interval is n/a: the table's "
      "frequencies are 94.606 to 283.469 MHz, and the model's p1 is fitted "
      "there under a shape that is fixed, not fitted, so nothing checks a "
      "length for 28.000 MHz: measure one rod near 28.000 MHz, or fit with "
      "--model rod" +
      instead("5626.52");
  auto unchecked = [&instead](const std::string& why) {
    return "elemfit: the fit could not be checked (" + why +
           "); these lengths come from PARNEW.DAT unchecked: run elemfit again "
           "to check it\n"
           "elemfit: 145.000 MHz on 6.000 mm: the interval is n/a: no FIT.JSON "
           "of this fit gives the scatter" +
           instead("920.79") +
           "elemfit: 28.000 MHz on 6.000 mm: the interval is n/a: no FIT.JSON "
           "of this fit gives the scatter" +
           instead("5626.52");
  };
  const std::string converged =
      "  \"converged\": true,\n  \"verdict\": \"\",\n";
  struct {
    const char* what;
    int json;  // 0 as given, 1 none, 2 a directory
    std::string fit_json, args, out, err;
    int status;
  } cases[] = {
      {"FIT.JSON of the same fit", 0, sample_json(), "--cut 145 6 28 6", with,
       outside, 0},
      {"no FIT.JSON", 1, "", "--cut 145 6 28 6", without,
       unchecked("there is no FIT.JSON here"), 5},
      {"FIT.JSON of another fit", 0,
       sample_json(converged, {{"0.13170373535387378", "0.1317037353538738"}}),
       "--cut 145 6 28 6", without,
       unchecked("FIT.JSON is from another fit (its p1 is not PARNEW.DAT's)"),
       5},
      {"FIT.JSON cut short", 0, sample_json().substr(0, 300),
       "--cut 145 6 28 6", without,
       unchecked("FIT.JSON cannot be read (it is no JSON object)"), 5},
      {"FIT.JSON a directory", 2, "", "--cut 145 6 28 6", without,
       unchecked("FIT.JSON cannot be read (not a regular file)"), 5},
      {"FIT.JSON of an earlier elemfit", 0, sample_json(""), "--cut 145 6 28 6",
       with,
       "elemfit: the fit could not be checked (FIT.JSON does not say whether "
       "it converged: an earlier elemfit wrote it); run elemfit again to "
       "check it\n" +
           outside,
       5},
      {"outliers", 0,
       sample_json(converged, {{"\"outliers\": []", "\"outliers\": [4, 7]"}}),
       "--cut 145 6 28 6", with,
       "elemfit: FIT.JSON names elements 4 and 7 as outliers; these lengths "
       "include them: check those measurements and run elemfit again\n" +
           outside,
       4},
      // Unchecked wins over suspects.
      {"outliers in an earlier elemfit's FIT.JSON", 0,
       sample_json("", {{"\"outliers\": []", "\"outliers\": [4]"}}),
       "--cut 145 6", head + l145 + "      890.38       897.58" + t145,
       "elemfit: the fit could not be checked (FIT.JSON does not say whether "
       "it converged: an earlier elemfit wrote it); run elemfit again to "
       "check it\n"
       "elemfit: FIT.JSON names element 4 as an outlier; these lengths "
       "include it: check that measurement and run elemfit again\n",
       5},
      {"no scatter", 0,
       sample_json(converged, {{"\"p1_standard_error\": 0.0002456487379959457",
                                "\"p1_standard_error\": 0.0"},
                               {"\"residual_sd_mhz\": 0.2043852720748448",
                                "\"residual_sd_mhz\": 0.0"}}),
       "--cut 145 6 28 6", without,
       "elemfit: 145.000 MHz on 6.000 mm: the interval is n/a: the table shows "
       "no scatter; the interval cannot be estimated" +
           instead("920.79") + outside,
       0},
      // The table's ends count, to its 0.001; beyond them the interval is
      // n/a with the reason.
      {"targets at and beyond the table's ends", 0, sample_json(),
       "--cut 283.469 16 94.6055 5.9995 283.4696 16 145 16.0006",
       head +
           "      283.469      16.000    321.87      320.76       322.97"
           "           506.9\n"
           "       94.606       6.000   1476.38     1468.05      1484.79"
           "            56.5\n"
           "      283.470      16.000    321.86" +
           na + "           506.9\n" + "      145.000      16.001    855.95" +
           na + t145,
       "elemfit: 283.470 MHz on 16.000 mm: the interval is n/a: the table's "
       "frequencies are 94.606 to 283.469 MHz, and the model's p1 is fitted "
       "there under a shape that is fixed, not fitted, so nothing checks a "
       "length for 283.470 MHz: measure one rod near 283.470 MHz, or fit "
       "with --model rod" +
           instead("331.52") +
           "elemfit: 145.000 MHz on 16.001 mm: the interval is n/a: the "
           "table's "
           "diameters are 6.000 to 16.000 mm, and the model's diameter term is "
           "fixed, not fitted, so nothing checks a length for 16.001 mm: "
           "measure "
           "one rod near 16.001 mm, or fit with --model rod" +
           instead("881.63"),
       0},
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
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(snapshot(), before) << c.what;
  }
}

// Six rods of 4 to 12 mm near 950 mm, measured at 141 to 146 MHz, as a
// builder types them, with one or two lengths mistyped (931.5 as 913.5,
// 962.5 as 926.5). The fit and --cut run as a builder runs them: the lengths
// with the suspects in, then the same from the fit without them, where the
// length at 145 MHz on 8 mm is within a tenth of a millimetre of the table
// as it should have been (939.18 mm), with an interval close to 938 to 940
// mm.
TEST(CutCommand, TheCutWithoutTheSuspects) {
  auto table = [](const char* l2, const char* l3) {
    return std::string(" 1     4.000   955.000   145.624\r\n") +
           " 2     6.000   " + l2 + "   143.119\r\n" + " 3     8.000   " + l3 +
           "   146.042\r\n"
           " 4    10.000   948.000   142.765\r\n"
           " 5    12.000   944.500   142.325\r\n"
           " 6     6.000   975.000   141.531\r\n";
  };
  const std::string head =
      "frequency_mhz diameter_mm length_mm pi95_low_mm pi95_high_mm "
      "trim_khz_per_mm\n";
  struct {
    const char* what;
    std::string table, out, err;
    int status;
  } cases[] = {
      {"as it should be", table("962.500", "931.500"),
       head + "      145.000       8.000    939.18      938.43       939.92"
              "           132.6\n",
       "", 0},
      {"one typo", table("962.500", "913.500"),
       head +
           "      145.000       8.000    935.84      915.44       956.78"
           "           132.6\n"
           "\n# without elements 3\n" +
           head +
           "      145.000       8.000    939.15      938.26       940.04"
           "           132.6\n",
       "elemfit: FIT.JSON names element 3 as an outlier; these lengths "
       "include it: check that measurement and run elemfit again; the table "
       "after '# without elements 3' is cut from the fit without it\n",
       4},
      {"two typos", table("926.500", "913.500"),
       head +
           "      145.000       8.000    929.51      888.71       972.59"
           "           132.6\n"
           "\n# without elements 2 and 3\n" +
           head +
           "      145.000       8.000    939.23      938.25       940.21"
           "           132.6\n",
       "elemfit: FIT.JSON names elements 2 and 3 as outliers; these lengths "
       "include them: check those measurements and run elemfit again; the "
       "table after '# without elements 2 and 3' is cut from the fit "
       "without them\n",
       4},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    scratch_dir::write("ELEMENT.DAT", c.table);
    run_result fit = run_elemfit("\n\n", "", "timeout 60");
    ASSERT_EQ(fit.status, 0) << c.what << fit.out;
    run_result r = run_elemfit("", "--cut 145 8", "timeout 20");
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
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

// A sweep of a rod fed at a centre gap, as a VNA saves it: a series
// resonator's impedance (reactance zero at f0) from f0 - 0.5 to f0 + 0.5
// MHz in steps of 0.01 MHz, on the 0.01 MHz grid; Touchstone 1.x writes
// Z divided by the reference, 50 ohms.
std::string gap_sweep(double f0) {
  std::string s = "! a rod at its centre gap\n# MHz Z RI R 50\n";
  const long first = std::lround(f0 * 100) - 50;
  char line[96];
  for (long k = first; k <= first + 100; ++k) {
    const double f = k / 100.0;
    std::snprintf(line, sizeof line, "%.2f %.6f %.6f\n", f, 73.0 / 50,
                  20000 * (f / f0 - f0 / f) / 50);
    s += line;
  }
  return s;
}

// The same resonator between two loops: a peak of |S21| at f0, and |S11|
// lowest there.
std::string loop_sweep(double f0) {
  std::string s = "# MHz S RI R 50\n";
  const long first = std::lround(f0 * 100) - 50;
  char line[160];
  for (long k = first; k <= first + 100; ++k) {
    const double f = k / 100.0;
    const std::complex<double> s21 =
        0.8 / std::complex<double>(1, 200 * (f / f0 - f0 / f));
    const std::complex<double> s11 = 1.0 - s21;
    std::snprintf(line, sizeof line,
                  "%.2f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", f,
                  s11.real(), s11.imag(), s21.real(), s21.imag(), s21.real(),
                  s21.imag(), s11.real(), s11.imag());
    s += line;
  }
  return s;
}

TEST(ResonanceCommand, EachMethodPrintsTheFrequencyAndItsResolution) {
  scratch_dir dir;
  scratch_dir::write("gap.s1p", gap_sweep(144.2346));
  scratch_dir::write("loops.s2p", loop_sweep(145.1234));
  const auto before = listing();
  struct {
    const char* args;
    const char* out;
  } cases[] = {
      {"--resonance gap.s1p",
       "gap.s1p: 144.235 MHz by x0, resolution 0.01 MHz\n"},
      {"--resonance gap.s1p --method x0",
       "gap.s1p: 144.235 MHz by x0, resolution 0.01 MHz\n"},
      {"--method dip --resonance gap.s1p loops.s2p",
       "gap.s1p: 144.235 MHz by dip, resolution 0.01 MHz\n"
       "loops.s2p: 145.123 MHz by dip, resolution 0.01 MHz\n"},
      {"--resonance loops.s2p --method s21",
       "loops.s2p: 145.123 MHz by s21, resolution 0.01 MHz\n"},
  };
  for (const auto& c : cases) {
    const run_result r = run_elemfit("", c.args, "timeout 20");
    EXPECT_EQ(r.status, 0) << c.args << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    // A step of 0.01 MHz is fine enough, whatever its last bits.
    EXPECT_EQ(r.err, "") << c.args;
  }
  // A file that is no sweep is refused, naming it; the others still answer.
  scratch_dir::write("rows.s1p", "6 500 280\n");
  const run_result r = run_elemfit("", "--resonance gap.s1p rows.s1p");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "gap.s1p: 144.235 MHz by x0, resolution 0.01 MHz\n");
  EXPECT_EQ(r.err.rfind("elemfit: rows.s1p: ", 0), 0u) << r.err;
  std::filesystem::remove("rows.s1p");
  EXPECT_EQ(listing(), before);
}

// What the new commands refuse: status 2, one line why, nothing touched.
TEST(ImportCommand, RefusedCommandLinesTouchNothing) {
  struct {
    const char* args;
    const char* why;  // standard error's first line, after "elemfit: "
  } cases[] = {
      {"--replace", "--replace needs --import"},
      {"--method dip", "--method needs --resonance or --import"},
      {"--import", "--import needs a value"},
      {"--import rows.txt more.txt", "'more.txt' is not an option"},
      {"--resonance", "--resonance needs a value"},
      {"--resonance gap.s1p --method peak",
       "--method takes x0, dip or s21, not 'peak'"},
      {"--import rows.txt --method fast",
       "--method takes x0, dip or s21, not 'fast'"},
      {"--import rows.txt --resonance gap.s1p",
       "--import and --resonance are two commands; give one"},
      {"--cut 145 6 --import rows.txt", "--import after the values of --cut"},
      {"--import rows.txt --cut 145 6",
       "--import and --cut are two commands; give one"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    scratch_dir::write("rows.txt", "6 500 280\n");
    scratch_dir::write("gap.s1p", gap_sweep(144.2346));
    scratch_dir::write("ELEMENT.DAT", sample());
    const auto before = listing();
    const run_result r = run_elemfit("\n\n", c.args, "timeout 20");
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              std::string("elemfit: ") + c.why)
        << c.args;
    EXPECT_EQ(listing(), before) << c.args;
  }
}

// The bytes --import writes for rows: CR LF records, then " 0". The page's
// form writes the same bytes for the same rows (tests/web/unit).
TEST(ImportCommand, WritesTheRowsAndRefusesToOverwriteUnasked) {
  scratch_dir dir;
  scratch_dir::write("rows.csv", "n;d;l;f\n1;6;955,5;144,1\n2;8;950;144,3\n");
  const std::string table =
      " 1     6.000   955.500   144.100\r\n"
      " 2     8.000   950.000   144.300\r\n"
      " 0\r\n";
  run_result r = run_elemfit("", "--import rows.csv");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(scratch_dir::read("ELEMENT.DAT"), table);
  EXPECT_NE(r.out.find(" 2     8.000   950.000   144.300"), std::string::npos)
      << r.out;
  // Other rows: refused while ELEMENT.DAT differs, then replaced when asked.
  scratch_dir::write("rows.csv", "6 955.5 144.1\n");
  r = run_elemfit("", "--import rows.csv");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--replace"), std::string::npos) << r.err;
  EXPECT_EQ(scratch_dir::read("ELEMENT.DAT"), table);
  r = run_elemfit("", "--import rows.csv --replace");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(scratch_dir::read("ELEMENT.DAT"),
            " 1     6.000   955.500   144.100\r\n 0\r\n");
  EXPECT_EQ(scratch_dir::read("ELEMENT.BAK"), table);
}

// The journey: six rods measured on a VNA at their centre gaps, noted in a
// spreadsheet whose rows are copied (tabs, a header in its own order and
// units), the frequency column naming each rod's sweep. --import gives the
// ELEMENT.DAT that elemfit fits. The rods are NEC-2's (tests/data).
TEST(ImportCommand, ASpreadsheetsRowsAndSixSweepsGiveATableThatFits) {
  const std::string rods = source_file("tests/data/nec_rods.csv");
  const char* picked[] = {"cal,4.00,996.6,",  "cal,5.00,993.9,",
                          "cal,6.00,991.5,",  "cal,8.00,987.2,",
                          "cal,10.00,983.4,", "cal,6.00,899.7,"};
  scratch_dir dir;
  std::filesystem::create_directory("vna");
  std::string rows = "Length [mm]\tDia [mm]\tf\tNo\n";
  std::string expected;
  int n = 0;
  for (const char* p : picked) {
    const std::size_t at = rods.find(p);
    ASSERT_NE(at, std::string::npos) << p;
    double d = 0, l = 0, f = 0;
    ASSERT_EQ(std::sscanf(rods.c_str() + at, "cal,%lf,%lf,%lf", &d, &l, &f), 3);
    const std::string sweep = "rod" + std::to_string(++n) + ".s1p";
    scratch_dir::write("vna/" + sweep, gap_sweep(f));
    char line[128];
    std::snprintf(line, sizeof line, "%g\t%g\t%s\t%d\n", l, d, sweep.c_str(),
                  n);
    rows += line;
    std::snprintf(line, sizeof line, "%2d%10.3f%10.3f%10.3f\r\n", n, d, l, f);
    expected += line;
  }
  expected += " 0\r\n";
  scratch_dir::write("vna/rows.txt", rows);
  run_result r = run_elemfit("", "--import vna/rows.txt", "timeout 20");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(scratch_dir::read("ELEMENT.DAT"), expected);
  EXPECT_NE(r.out.find("rod6.s1p: resonance 156.965 MHz by x0, resolution "
                       "0.01 MHz"),
            std::string::npos)
      << r.out;
  r = run_elemfit("\n\n", "", "timeout 60");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists("FIT.JSON"));
}

}  // namespace
