// The command line's grammar, defined once: which options there are, what
// values each takes and which other option each needs. main.cc reads the
// whole command line with it before anything else happens, so that a
// command line it refuses creates or touches nothing.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

// What follows an option on the command line.
enum class option_values {
  none,  // a switch: --help
  one,   // exactly the next argument: --model VALUE, --import FILE
  some,  // one or more arguments up to the next option: --resonance FILE...
  rest,  // every argument after it, none an option: --cut MHZ MM ...
};

// The options elemfit knows, in the order of the table below.
enum class option_id {
  help,
  version,
  cut,
  model,
  import,
  replace,
  resonance,
  method
};

struct option_spec {
  option_id id;
  const char* name;  // as typed, with its two dashes
  option_values values;
  // The option that must be given with this one, or nullptr.
  const char* needs = nullptr;
  // Another that does as well as needs, or nullptr.
  const char* or_needs = nullptr;
};

// The options of the command line. An option joins by a row here and an
// option_id; main.cc then acts on it.
inline constexpr option_spec elemfit_options[] = {
    {option_id::help, "--help", option_values::none},
    {option_id::version, "--version", option_values::none},
    {option_id::cut, "--cut", option_values::rest},
    {option_id::import, "--import", option_values::one},
    {option_id::replace, "--replace", option_values::none, "--import"},
    {option_id::resonance, "--resonance", option_values::some},
    {option_id::method, "--method", option_values::one, "--resonance",
     "--import"},
    {option_id::model, "--model", option_values::one},
};

// One option as given, with its values (the arguments after it).
struct given_option {
  const option_spec* spec = nullptr;
  std::span<char*> values;
};

// The most rows a table may have (each option is given at most once).
inline constexpr std::size_t most_options = 8;
static_assert(std::size(elemfit_options) <= most_options);

// The command line read by a table. An argument that begins with "--" is an
// option wherever it stands, never a value; any other argument must be a
// value of the option before it. Refused, with why in `refused` (a line
// without "elemfit: " or a line end): an argument that is neither a known
// option nor such a value, an option given twice, a missing value, an
// option after a rest-taking one's values, an option without the one it
// needs. Otherwise given() holds the options in the order given. Nothing
// is allocated unless the line is refused, so that a run that finds no
// memory at all still starts and says so its own way.
struct parsed_options {
  std::array<given_option, most_options> options;
  std::size_t count = 0;
  std::string refused;

  std::span<const given_option> given() const {
    return {options.data(), count};
  }
  // The option given with this id, or nullptr.
  const given_option* find(option_id id) const;
};

parsed_options parse_options(std::span<const option_spec> table, int argc,
                             char** argv);
