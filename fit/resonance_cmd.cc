/*
 * Runs the --resonance command. resonance_run reads a single optional --method and the file names,
 * then reads each Touchstone file and finds its resonance. It appends a result line to out, or
 * warnings and refusals to err, so a bad file does not stop the files after it. resonance_command
 * wraps that run for the console: it turns memory exhaustion or a failed write to standard output
 * into exit_fatal. touchstone_resonance gives the importer the same figure that this command
 * prints.
 */
#include "fit/resonance_cmd.h"

#include <cstdlib>
#include <new>

#include "fit/sweep.h"
#include "fit/sweep_text.h"
#include "recio/console.h"
#include "recio/stop.h"
#include "recio/touchstone.h"

int resonance_run(const std::vector<std::string>& args, std::string& out,
                  std::string& err) {
  sweep_method method = sweep_method::x0;
  bool method_given = false;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--method") {
      // --method is refused when it appears a second time, when it is the last argument, or when
      // sweep_method_of does not know the word that follows it.
      if (method_given || i + 1 == args.size() ||
          !sweep_method_of(args[i + 1], method)) {
        err += "elemfit: --method takes one of x0, dip, s21, once\n";
        return exit_refused;
      }
      method_given = true;
      // Skips the method word just consumed.
      ++i;
    } else if (a.size() > 1 && a[0] == '-') {
      err += "elemfit: --resonance: '" + a + "' is no option of it\n";
      return exit_refused;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    err += "elemfit: --resonance needs a Touchstone file (.s1p, .s2p)\n";
    return exit_refused;
  }
  // One refused file sets status to exit_refused, but the loop still answers the remaining files.
  int status = exit_done;
  for (const std::string& name : files) {
    try {
      const touchstone_sweep s = touchstone_read(name);
      const sweep_result r = sweep_resonance(name, s, method);
      out += name + ": " + sweep_mhz_text(r.mhz) + " MHz by " +
             sweep_method_name(r.method) + ", resolution " +
             sweep_step_text(r.step_mhz) + " MHz\n";
      for (const auto& w : r.warnings)
        err += "elemfit: " + name + ": warning: " + w + "\n";
    } catch (const touchstone_error& e) {
      err += std::string("elemfit: ") + e.what() + "\n";
      status = exit_refused;
    }
  }
  return status;
}

int resonance_command(int count, char** values) {
  return resonance_command(std::vector<std::string>(values, values + count));
}

int resonance_command(const std::vector<std::string>& args) {
  std::string out, err;
  int status;
  try {
    status = resonance_run(args, out, err);
  } catch (const std::bad_alloc&) {
    con_note("elemfit: memory exhausted");
    return exit_fatal;
  }
  // err is not empty here, so it ends in LF; that last LF is cut off before the text goes to
  // con_note.
  if (!err.empty()) con_note(std::string_view(err).substr(0, err.size() - 1));
  const std::string failed = con_write_text(out);
  if (!failed.empty()) {
    con_note("elemfit: standard output: " + failed);
    return exit_fatal;
  }
  return status;
}

resonance_reader touchstone_resonance(sweep_method m) {
  return [m](const std::string& path, struct sweep_resonance& r) {
    try {
      const touchstone_sweep s = touchstone_read(path);
      const sweep_result found = sweep_resonance(path, s, m);
      // The value is parsed back from the printed text, so a row gets exactly the figure
      // --resonance shows: 145.0123 is printed as "145.012" and stored as 145.012.
      r.mhz = std::strtod(sweep_mhz_text(found.mhz).c_str(), nullptr);
      r.warnings = found.warnings;
      r.how = std::string("by ") + sweep_method_name(found.method) +
              ", resolution " + sweep_step_text(found.step_mhz) + " MHz";
      return std::string();
    } catch (const touchstone_error& e) {
      // The row's note names the file already.
      std::string why = e.what();
      if (why.starts_with(path + ": ")) why.erase(0, path.size() + 2);
      return why;
    }
  };
}
