// elemfit-contract: writes the page's contract, a JavaScript file that
// defines ELEMFIT_CONTRACT, from the program's own tables: FIT.JSON's
// members (report/fitjson.h), FIT.SVG's metadata names
// (report/svgcaption.h), the exit statuses of a run (fit/exits.h) and of
// --cut, --cut's columns, the line before its table without the suspects
// and its rule for cutting (fit/cut.h), the models' names as --model and
// FIT.JSON's model take them, with each one's parameter file
// (state/resonance.h), and the start of the loader's notes (fit/fit.h).
// The page names these only through the contract, so a table extended
// here reaches the page without an edit in web/, and a member renamed here
// leaves the page's name unknown (tests/web/unit checks every name the
// page uses). Usage: elemfit-contract [OUT]; without OUT, to standard
// output (the WebAssembly build runs it under node).
#include <cstdio>
#include <iterator>
#include <string>

#include "fit/cut.h"
#include "fit/exits.h"
#include "fit/fit.h"
#include "report/fitjson.h"
#include "report/svgcaption.h"
#include "state/resonance.h"

namespace {

std::string quoted(const char* text) {
  std::string o = "\"";
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      o += '\\';
      o += char(c);
    } else if (c < 0x20 || c > 0x7e) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      o += buf;
    } else {
      o += char(c);
    }
  }
  return o + "\"";
}

// {name: "name", ...}: the page writes contract.fitJson.keys.p1, and a
// name missing from the table is undefined there.
template <std::size_t N>
std::string names(const char* const (&table)[N]) {
  std::string o = "{";
  for (std::size_t i = 0; i < N; ++i)
    o += std::string(i ? ", " : "") + table[i] + ": " + quoted(table[i]);
  return o + "}";
}

template <std::size_t N>
std::string list(const char* const (&table)[N]) {
  std::string o = "[";
  for (std::size_t i = 0; i < N; ++i)
    o += std::string(i ? ", " : "") + quoted(table[i]);
  return o + "]";
}

template <class Status, std::size_t N>
std::string statuses(const Status (&table)[N]) {
  std::string o = "[\n";
  for (std::size_t i = 0; i < N; ++i)
    o += "    {status: " + std::to_string(table[i].status) +
         ", name: " + quoted(table[i].name) +
         ", meaning: " + quoted(table[i].meaning) + "},\n";
  return o + "  ]";
}

std::string contract() {
  std::string o;
  o += "// The program's contract with the page, written by elemfit-contract\n";
  o += "// (fit/webcontract.cc) from the program's tables: do not edit.\n";
  o += "const ELEMFIT_CONTRACT = Object.freeze({\n";
  o += "  fitJsonFormat: " + std::to_string(fit_json_format) + ",\n";
  o += "  fitJson: " + names(report_key_names) + ",\n";
  o += "  fitJsonRow: " + names(row_key_names) + ",\n";
  o += "  fitJsonModelCheck: " + names(model_check_key_names) + ",\n";
  o += "  fitJsonCheckTest: " + names(check_key_names) + ",\n";
  o += "  fitJsonWithoutSuspects: " + names(suspect_key_names) + ",\n";
  o += "  svgMetadata: " + names(svg_meta_names) + ",\n";
  o += "  runStatuses: " + statuses(run_statuses) + ",\n";
  o += "  cutStatuses: " + statuses(cut_statuses) + ",\n";
  o += "  cutColumns: " + list(cut_column_names) + ",\n";
  o += "  models: " + list(model_names) + ",\n";
  o += "  modelFiles: " + list(model_parameter_files) + ",\n";
  o += "  cutWithoutHead: " + quoted(cut_without_head) + ",\n";
  o += "  cutRule: " + quoted(cut_rule) + ",\n";
  o += "  cutRuleNoInterval: " + quoted(cut_rule_no_interval) + ",\n";
  o += "  cutMarginPercent: " + std::to_string(int(cut_margin * 100 + 0.5)) +
       ",\n";
  o += "  notes: {elementLine: " + quoted(element_note_head) + "},\n";
  o += "});\n";
  o += "if (typeof module === 'object' && module.exports) "
       "module.exports = ELEMFIT_CONTRACT;\n";
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = contract();
  std::FILE* f = argc > 1 ? std::fopen(argv[1], "wb") : stdout;
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written =
      std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool closed = f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0;
  if (!written || !closed) {
    std::fputs("elemfit-contract: the contract could not be written\n", stderr);
    return 1;
  }
  return 0;
}
