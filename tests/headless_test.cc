// Which display variables make elemfit look for the window library. The
// dynamic loader's own trace (LD_DEBUG=libs) lists every library that a run
// looks for, whether the system has it or not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "tests/run_elemfit.h"
#include "tests/scratch_dir.h"

namespace {

struct traced_run {
  int status;
  std::string out, err, libs;
};

// Runs elemfit on the sample in the current directory with the two answers
// from a file, the display variables removed and then `vars` set.
traced_run run_traced(const std::string& vars) {
  scratch_dir::write("answers", "\n\n");
  std::filesystem::create_directory("trace");
  const std::string cmd =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + vars +
      " LD_DEBUG=libs LD_DEBUG_OUTPUT=trace/ld " + elemfit_command() +
      " <answers >out 2>err";
  const int rc = std::system(cmd.c_str());
  traced_run r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, scratch_dir::read("out"),
               scratch_dir::read("err"), ""};
  for (const auto& e : std::filesystem::directory_iterator("trace")) {
    r.libs += scratch_dir::read(e.path().string());
  }
  std::filesystem::remove_all("trace");
  return r;
}

TEST(Headless, WindowLibraryIsLookedForOnlyWhenADisplayIsNamed) {
  struct {
    const char* vars;
    bool looked_for;
  } cases[] = {
      {"", false},
      // Other variables of a desktop session name no display by themselves.
      {"XDG_SESSION_TYPE=x11 XDG_RUNTIME_DIR=/nonexistent", false},
      // Named but unreachable: the library is tried, finds no display, and
      // the run is that of a headless one.
      {"DISPLAY=:987", true},
      {"WAYLAND_DISPLAY=elemfit-no-such-display XDG_RUNTIME_DIR=/nonexistent",
       true},
      {"SDL_VIDEODRIVER=dummy", true},
  };
  const std::string console = source_file("tests/golden/sample.console");
  for (const auto& c : cases) {
    scratch_dir dir;
    scratch_dir::write("ELEMENT.DAT", sample());
    const traced_run r = run_traced(c.vars);
    // The trace must be there for the test to mean anything: it shows a
    // library that every run loads.
    ASSERT_NE(r.libs.find("libstdc++"), std::string::npos) << c.vars;
    EXPECT_EQ(r.libs.find("libSDL2") != std::string::npos, c.looked_for)
        << c.vars;
    EXPECT_EQ(r.status, 0) << c.vars;
    EXPECT_EQ(r.out, console) << c.vars;
    EXPECT_EQ(r.err, "") << c.vars;
    EXPECT_TRUE(std::filesystem::exists("FIT.PNG")) << c.vars;
  }
}

}  // namespace
