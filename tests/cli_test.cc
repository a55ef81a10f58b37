// The command line: --help and --version answer and touch no file; every
// other argument is ignored and the run goes on as without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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
  std::string cmd = std::string("'") + ELEMFIT_BIN +
                    "' --help > /dev/full 2>/dev/null";
  int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

}  // namespace
