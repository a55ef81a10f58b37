// The command line: --help and --version answer and touch no file; --cut
// reads PARNEW.DAT and FIT.JSON and touches nothing either; every other
// argument is ignored and the run goes on as without it.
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
      "Usage: elemfit [--help | --version | --cut MHZ MM [MHZ MM ...]]\n";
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
      {"other --version --help", false, version, true},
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

TEST(CommandLine, OtherArgumentsAreIgnored) {
  for (const char* args : {"-h", "--helpme", "ELEMENT.DAT -v"}) {
    scratch_dir dir;
    scratch_dir::write("ELEMENT.DAT", sample());
    run_result r = run_elemfit("\n\n", args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_NE(r.out.find("PRESS ENTER\r\n"), std::string::npos) << args;
    EXPECT_NE(r.out.find("\r\nRMS ERROR="), std::string::npos) << args;
    EXPECT_EQ(scratch_dir::read("PARNEW.DAT").size(), 168u) << args;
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

// The sample's results: ELEMENT.DAT, PARNEW.DAT and FIT.JSON.
void lay_out_sample_results() {
  scratch_dir::write("ELEMENT.DAT", sample());
  scratch_dir::write("PARNEW.DAT", source_file("tests/golden/sample.PARNEW.DAT"));
  scratch_dir::write("FIT.JSON", source_file("tests/golden/sample.FIT.JSON"));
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
  } cases[] = {
      {"no value", "--cut", results, "", "pairs of a frequency"},
      {"one value", "--cut 145", results, "", "not 1 value"},
      {"three values", "--cut 145 6 28", results, "", "not 3 values"},
      {"letters", "--cut abc 6", results, "", "frequency 'abc' is not a number"},
      {"negative", "--cut 145 -5", results, "", "diameter '-5' is not a number"},
      {"zero", "--cut 0 6", results, "", "frequency '0'"},
      {"nan", "--cut nan 6", results, "", "frequency 'nan'"},
      {"inf", "--cut 145 inf", results, "", "diameter 'inf'"},
      {"trailing junk", "--cut 145MHz 6", results, "", "frequency '145MHz'"},
      {"a bad pair after a good one", "--cut 145 6 28 x", results, "", "diameter 'x'"},
      {"frequency too high", "--cut 145 6 5000 6", results, "",
       "no length resonates at 5000.000 MHz on a diameter of 6.000 mm"},
      {"no PARNEW.DAT", "--cut 145 6", no_parnew, "",
       "there is no PARNEW.DAT here; run elemfit in this directory first"},
      {"PARNEW.DAT a directory", "--cut 145 6", parnew_dir, "",
       "PARNEW.DAT cannot be read: not a regular file; run elemfit"},
      {"PARNEW.DAT a FIFO", "--cut 145 6", parnew_fifo, "",
       "PARNEW.DAT cannot be read: not a regular file; run elemfit"},
      {"PARNEW.DAT short", "--cut 145 6", parnew_bytes, sample_parnew().substr(0, 100),
       "PARNEW.DAT is 100 bytes long, not 168; run elemfit"},
      {"PARNEW.DAT long", "--cut 145 6", parnew_bytes, sample_parnew() + "more",
       "PARNEW.DAT is longer than 168 bytes; run elemfit"},
      {"PARNEW.DAT unframed", "--cut 145 6", parnew_bytes,
       sample_parnew(164, std::string(4, '\0')), "not one record of 160 bytes"},
      {"p1 not finite", "--cut 145 6", parnew_bytes, sample_parnew(4, le_double(NAN)),
       "PARNEW.DAT holds a p1 that is not a finite number; run elemfit"},
      {"p2 of 1", "--cut 145 6", parnew_bytes, sample_parnew(12, le_double(1.0)),
       "PARNEW.DAT holds p2 = 1, which the model cannot use"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    lay_out_sample_results();
    switch (c.layout) {
      case no_parnew: std::filesystem::remove("PARNEW.DAT"); break;
      case parnew_dir:
        std::filesystem::remove("PARNEW.DAT");
        std::filesystem::create_directory("PARNEW.DAT");
        break;
      case parnew_fifo:
        std::filesystem::remove("PARNEW.DAT");
        ASSERT_EQ(::mkfifo("PARNEW.DAT", 0644), 0);
        break;
      case parnew_bytes: scratch_dir::write("PARNEW.DAT", c.parnew); break;
    }
    const auto before = snapshot();
    run_result r = run_elemfit("\n\n", c.args, "timeout 20");
    EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.rfind("elemfit: ", 0), 0u) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(snapshot(), before) << c.what;
  }
}

// The sample's lengths, with and without a FIT.JSON of the same fit; the
// statistics' columns are n/a, with one line on standard error saying why,
// when FIT.JSON cannot serve. Nothing is touched, and the fit never runs.
TEST(CutCommand, SampleLengthsAndWhyAColumnIsNa) {
  const std::string head =
      "frequency_mhz diameter_mm length_mm standard_error_mm ci95_low_mm "
      "ci95_high_mm\n";
  const std::string with =
      head +
      "      145.000       6.000    893.97              0.26      890.36       897.57\n"
      "       28.000       6.000   5462.64              0.26     5367.33      5557.94\n";
  const std::string without =
      head +
      "      145.000       6.000    893.97               n/a         n/a          n/a\n"
      "       28.000       6.000   5462.64               n/a         n/a          n/a\n";
  const std::string outside =
      "elemfit: 28.000 MHz on 6.000 mm lies outside the fitted table (94.606 to "
      "283.469 MHz, 6.000 to 16.000 mm): the length is extrapolated\n";
  const std::string na = "; the standard error and the interval are n/a\n";
  std::string other_fit = source_file("tests/golden/sample.FIT.JSON");
  other_fit.replace(other_fit.find("0.13170373535387378"), 19, "0.1317037353538738");
  struct {
    const char* what;
    int json;  // 0 the sample's, 1 none, 2 another fit's, 3 garbage, 4 a directory
    std::string out, err;
  } cases[] = {
      {"FIT.JSON of the same fit", 0, with, outside},
      {"no FIT.JSON", 1, without, "elemfit: there is no FIT.JSON here" + na},
      {"FIT.JSON of another fit", 2, without,
       "elemfit: FIT.JSON is from another fit (its p1 is not PARNEW.DAT's)" + na},
      {"FIT.JSON cut short", 3, without,
       "elemfit: FIT.JSON cannot be read (it is no JSON object)" + na},
      {"FIT.JSON a directory", 4, without,
       "elemfit: FIT.JSON cannot be read (not a regular file)" + na},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    lay_out_sample_results();
    switch (c.json) {
      case 1: std::filesystem::remove("FIT.JSON"); break;
      case 2: scratch_dir::write("FIT.JSON", other_fit); break;
      case 3:
        scratch_dir::write("FIT.JSON",
                           source_file("tests/golden/sample.FIT.JSON").substr(0, 300));
        break;
      case 4:
        std::filesystem::remove("FIT.JSON");
        std::filesystem::create_directory("FIT.JSON");
        break;
    }
    const auto before = snapshot();
    run_result r = run_elemfit("", "--cut 145 6 28 6", "timeout 20");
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
    std::string cmd = elemfit_command() + " --cut 145 6 " + to +
                      " 2> ../cut-" + dir.path().filename().string() + ".err";
    int rc = std::system(cmd.c_str());
    const std::string err_file = "../cut-" + dir.path().filename().string() + ".err";
    const std::string err = scratch_dir::read(err_file);
    std::filesystem::remove(err_file);
    ASSERT_TRUE(WIFEXITED(rc)) << to;
    EXPECT_EQ(WEXITSTATUS(rc), 1) << to;
    EXPECT_EQ(err.rfind("elemfit: standard output: ", 0), 0u) << to << err;
    EXPECT_EQ(snapshot(), before) << to;
  }
}

}  // namespace
