// Runs the built elemfit, for the end-to-end tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/scratch_dir.h"

struct run_result {
  int status;       // exit status, -1 when ended by a signal
  std::string out;  // standard output
  std::string err;  // standard error
};

// The shell command that starts the built elemfit: its path, quoted, after
// the emulator that runs it when it was built for another architecture
// (ELEMFIT_WRAPPER, e.g. "/usr/bin/qemu-aarch64"; empty for a native build).
inline std::string elemfit_command() {
  const std::string wrapper = ELEMFIT_WRAPPER;
  return (wrapper.empty() ? "" : wrapper + " ") + "'" + ELEMFIT_BIN + "'";
}

// Runs elemfit in the current directory with the given keyboard input and
// command-line arguments, after the command prefix (such as "timeout 20")
// when one is given. Its input and output pass through files outside the
// directory, so nothing but elemfit writes there.
inline run_result run_elemfit(const std::string& keyboard,
                              const std::string& args = "",
                              const std::string& prefix = "") {
  std::string base =
      (std::filesystem::temp_directory_path() / "elemfit-run-XXXXXX").string();
  int fd = ::mkstemp(base.data());
  if (fd >= 0) ::close(fd);
  const std::string in = base, out = base + ".out", err = base + ".err";
  scratch_dir::write(in, keyboard);
  std::string cmd = prefix + " " + elemfit_command() + " " + args + " < '" +
                    in + "' > '" + out + "' 2> '" + err + "'";
  int rc = std::system(cmd.c_str());
  run_result r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, scratch_dir::read(out),
               scratch_dir::read(err)};
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// A file of the source tree.
inline std::string source_file(const std::string& name) {
  return scratch_dir::read(std::string(ELEMFIT_SOURCE_DIR) + "/" + name);
}

// The sample element table.
inline std::string sample() { return source_file("examples/ELEMENT.DAT"); }
