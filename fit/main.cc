// elemfit: fits the resonance model of rod elements to ELEMENT.DAT.
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "fit/cut.h"
#include "fit/fit.h"
#include "fit/import.h"
#include "fit/options.h"
#include "fit/resonance_cmd.h"
#include "fit/startup.h"
#include "recio/console.h"
#include "recio/stop.h"
#include "recio/sysfile.h"
#include "state/resonance.h"

namespace {

constexpr char usage[] =
    R"(Usage: elemfit [--model empirical|rod] [--help | --version | --cut MHZ MM ...]
       elemfit --import FILE [--replace] [--method x0|dip|s21]
       elemfit --resonance FILE... [--method x0|dip|s21]

Fits the resonant frequency model of straight rod elements (antenna
elements, for instance) to measurements:

  frequency (MHz) = 149.864729 / ((1 - p2) * L + p3 * sqrt(D) + p1)

with L the length and D the diameter in metres; the fit adjusts p1. With
--model rod it fits the rod law instead:

  frequency (MHz) = 149.864729 / (L * (1 + A / (ln(L/D) - 1)) + p1)

with A = 0.2432 fixed (calibrated against NEC-2 on rods of L/D 50 to 2583).

Files, all in the working directory:
  ELEMENT.DAT  read: one element per line, columns 1-2 element number (1, 2,
               ... in order; 0 or a blank line ends the table), 3-12 diameter
               (mm), 13-22 length (mm), 23-32 measured frequency (MHz); at
               most 9 elements and 5 diameters; created empty if missing
  PARNEW.DAT   written: the 20 model parameters, one binary record
  PARROD.DAT   written instead of PARNEW.DAT by --model rod: the same
               record, p1 and A (PARNEW.DAT is left as it is)
  FIT.DAT      written: length, diameter, measured frequency, and model minus
               measured frequency of each element
  FIT.PNG      written: the chart of the frequency errors, in the screen's
               fixed range
  FIT.SVG      written: the same chart on scales that hold every element,
               each one labelled, with p1, its 95 % interval and standard
               error, the outliers and the RMS error
  FIT.JSON     written beside FIT.SVG: the fit's numbers for scripts (p1, its
               standard error and interval, one row per element)

elemfit prints one progress line per iteration and the fitted p1, writes
PARNEW.DAT, prints PRESS ENTER and waits for a line; then writes FIT.DAT,
FIT.PNG, FIT.SVG and FIT.JSON, shows the chart (in a window when DISPLAY,
WAYLAND_DISPLAY or SDL_VIDEODRIVER leads to a desktop session; the only
environment read) and waits for a line again; then prints the RMS frequency
error.
Answer each wait with an empty line. In a script:

  printf '\n\n' | elemfit

Standard error, never standard output, gets one line when ELEMENT.DAT ends
at a line that cannot be read or is over 1 MiB long (or at a Ctrl-Z with
lines after it), naming the line; one when FIT.PNG, FIT.SVG or FIT.JSON
cannot be saved; one when some elements lie outside FIT.PNG's range; one
when the fit did not reach the best p1; and, only when standard input and
standard error are both a terminal, a prompt before the chart's wait.

Exit status: 0 complete run (also --help, --version); 1 a fatal diagnostic
(a line "*ERR* ..."), a standard output that cannot be written, or a run
that could not start because another elemfit run is working in the same
directory (the reason on standard error); 2 the command line was refused
(see below; no file is touched), or the element table (too many elements
or diameters, elements out of order, a diameter outside 1 to 32 mm); 3 the
run is complete, but the fit did not converge: the files are written and
must not be used (one line on standard error says why).

Exit status of --cut (a reason line on standard error with every status
but 0, and with every n/a; 2 wins over 5, 5 over 4):
  0  the lengths, from a converged fit of this PARNEW.DAT, checked against
     its FIT.JSON, with no suspect element
  1  a fault: a file cannot be read, memory, standard output; no lengths
  2  refused: the values, a fit that did not converge or has no element,
     parameters the model cannot use; no lengths
  4  the lengths, but FIT.JSON names suspect elements
  5  the lengths, but unchecked: no FIT.JSON of this fit, or one that
     cannot be read

Options:
  --help     print this help and exit
  --version  print the version and exit
  --model empirical|rod
             the model to fit: empirical (the default, the model above) or
             rod (the rod law); FIT.JSON names it. A table where the rod
             law has no value (ln(L/D) not above 1) is refused (status 2)
  --import FILE
             write ELEMENT.DAT from the rows in FILE (CSV, semicolons, tabs
             as a spreadsheet copies them, or spaces; an optional header
             names the columns n, d, l, f and their units) and print it; a
             frequency cell may name a .s1p or .s2p file, whose resonance is
             the value; nothing rounded unseen; an ELEMENT.DAT that differs
             is replaced only with --replace, which keeps it as ELEMENT.BAK
  --resonance FILE...
             print each Touchstone file's (.s1p, .s2p) resonant frequency in
             MHz, with its method and the sweep's step there as resolution
  --method x0|dip|s21
             how a sweep's resonance is found, for --resonance and --import:
             x0 the reactance's zero crossing (a rod fed at a centre gap;
             the default), dip the |S11| minimum (a rod by a small loop),
             s21 the |S21| peak (a rod between two loops)
  --cut MHZ MM [MHZ MM ...]
             after a run: for each target frequency MHZ and rod diameter MM,
             print the length in mm to cut the rod to (from PARNEW.DAT) and
             the 95 % prediction interval of that length for one new element
             (from FIT.JSON; n/a beyond the table's diameters and measured
             frequencies; under the rod law, beyond L/D 50 to 2583, and
             beyond the table's frequencies when p1 is told from 0) and the
             trim rate there in kHz per mm; with suspect elements, the same
             table from the fit without them after it; refused when FIT.JSON
             says the fit did not converge; reads only these two files,
             writes none. After a rod run (FIT.JSON's model
             is rod) it reads PARROD.DAT, and is refused when FIT.JSON is
             missing or is not that file's fit
Any other argument, or an option given twice, is refused (status 2) before
anything is read or written. See elemfit(1).
)";

constexpr char version[] = "elemfit " ELEMFIT_VERSION "\n";

// The help: usage, with --cut's rule for cutting (fit/cut.h, the one
// wording of it) as a paragraph before its last one.
std::string help_text() {
  const std::string_view all(usage);
  const std::size_t last = all.find("Any other argument");
  std::string words = std::string("How to cut from --cut's table: ") +
                      cut_rule + "; " + cut_rule_no_interval + ".";
  std::string o(all.substr(0, last));
  // Filled to 79 columns, indented as an option's text.
  std::string line;
  std::size_t from = 0;
  while (from < words.size()) {
    std::size_t to = words.find(' ', from);
    if (to == std::string::npos) to = words.size();
    const std::string_view word(words.data() + from, to - from);
    if (!line.empty() && line.size() + 1 + word.size() > 79) {
      o += line + "\n";
      line.clear();
    }
    line += line.empty() ? std::string(word) : " " + std::string(word);
    from = to + 1;
  }
  o += line + "\n";
  o += all.substr(last);
  return o;
}

// Prints the help or the version. These lines are not records of a run, so
// they end with a plain LF and bypass the console records.
int show(const char* text) {
  const std::string failed = con_write_text(text);
  if (!failed.empty()) {
    con_note("elemfit: standard output: " + failed);
    return exit_fatal;
  }
  return exit_done;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is written, the help included: a failed write must end
  // the run as a failed write, never by a signal.
  startup();
  // The whole command line is read before anything is opened: a mistyped
  // option must not start a run that overwrites the results.
  parsed_options options;
  try {
    options = parse_options(elemfit_options, argc, argv);
    if (!options.refused.empty()) {
      const std::string_view synopsis(usage,
                                      std::string_view(usage).find('\n'));
      con_note("elemfit: " + options.refused);
      con_note(std::string(synopsis) + "\nRun elemfit --help for more.");
      return exit_refused;
    }
  } catch (const std::bad_alloc&) {
    // Only a refusal allocates, before anything else is under way.
    std::fputs("elemfit: memory exhausted\n", stderr);
    return exit_fatal;
  }
  // The model is chosen here, once, for the whole run. --cut takes its
  // model from FIT.JSON, so the two together are refused.
  if (const given_option* m = options.find(option_id::model)) {
    const std::string_view name = m->values[0];
    if (name == model_name(model_kind::rod)) {
      selected_model = model_kind::rod;
    } else if (name != model_name(model_kind::empirical)) {
      con_note("elemfit: --model takes empirical or rod, not '" +
               std::string(name) + "'");
      return exit_refused;
    }
    if (options.find(option_id::cut) && !options.find(option_id::help) &&
        !options.find(option_id::version)) {
      con_note(
          "elemfit: --cut takes the model from FIT.JSON; give --model to "
          "the run, not to --cut");
      return exit_refused;
    }
  }
  // --cut, --import and --resonance are commands of their own: one at a
  // time.
  const given_option* command = nullptr;
  for (const given_option& g : options.given()) {
    const option_id id = g.spec->id;
    if (id != option_id::cut && id != option_id::import &&
        id != option_id::resonance)
      continue;
    if (command != nullptr && !options.find(option_id::help) &&
        !options.find(option_id::version)) {
      con_note(std::string("elemfit: ") + command->spec->name + " and " +
               g.spec->name + " are two commands; give one");
      return exit_refused;
    }
    command = &g;
  }
  sweep_method method = sweep_method::x0;
  if (const given_option* m = options.find(option_id::method);
      m != nullptr && !options.find(option_id::help) &&
      !options.find(option_id::version) &&
      !sweep_method_of(m->values[0], method)) {
    con_note(std::string("elemfit: --method takes x0, dip or s21, not '") +
             m->values[0] + "'");
    return exit_refused;
  }
  // --help and --version answer before anything is opened; of them and
  // the commands, the first given wins.
  for (const given_option& g : options.given()) {
    switch (g.spec->id) {
      case option_id::help:
        try {
          return show(help_text().c_str());
        } catch (const std::bad_alloc&) {
          std::fputs("elemfit: memory exhausted\n", stderr);
          return exit_fatal;
        }
      case option_id::version:
        return show(version);
      case option_id::cut: {
        if (!hold_console()) return exit_fatal;
        return cut_command(static_cast<int>(g.values.size()), g.values.data());
      }
      case option_id::import: {
        if (!hold_console()) return exit_fatal;
        return import_command(g.values[0],
                              options.find(option_id::replace) != nullptr,
                              touchstone_resonance(method));
      }
      case option_id::resonance: {
        if (!hold_console()) return exit_fatal;
        std::vector<std::string> args(g.values.begin(), g.values.end());
        args.insert(args.end(), {"--method", sweep_method_name(method)});
        return resonance_command(args);
      }
      case option_id::model:
      case option_id::replace:
      case option_id::method:
        break;
    }
  }
  // Keep the console's streams connected, so that no file is ever opened in
  // their place; where that cannot be done, no file is opened at all.
  if (!hold_console()) return exit_fatal;
  // One run per directory: a second run would write the same files at the
  // same time. --cut above only reads, and may run while a run waits.
  if (sys_lock_directory() == sys_dir_lock::busy) {
    con_note("elemfit: another elemfit run is working in this directory");
    return exit_fatal;
  }
  install_last_resort();
  return run();
}
