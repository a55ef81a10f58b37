#include "fit/options.h"

#include <algorithm>
#include <string_view>

namespace {

bool is_option(std::string_view arg) { return arg.starts_with("--"); }

}  // namespace

const given_option* parsed_options::find(option_id id) const {
  for (const given_option& g : given) {
    if (g.spec->id == id) return &g;
  }
  return nullptr;
}

parsed_options parse_options(std::span<const option_spec> table, int argc,
                             char* const* argv) {
  parsed_options p;
  auto given = [&](std::string_view name) {
    return std::any_of(
        p.given.begin(), p.given.end(),
        [&](const given_option& g) { return name == g.spec->name; });
  };
  auto refuse = [&](std::string why) {
    p.refused = std::move(why);
    p.given.clear();
    return p;
  };
  // The option whose values ran to the end of the line; nothing may follow.
  const option_spec* rest = nullptr;
  int i = 1;
  while (i < argc) {
    const std::string_view arg = argv[i];
    const auto spec =
        std::find_if(table.begin(), table.end(),
                     [&](const option_spec& s) { return arg == s.name; });
    if (!is_option(arg) || spec == table.end()) {
      std::string why = "'";
      why.append(arg).append("' is not an option");
      return refuse(why);
    }
    if (given(arg)) {
      return refuse(std::string(arg) + " is given twice");
    }
    if (rest != nullptr) {
      return refuse(std::string(arg) + " after the values of " + rest->name);
    }
    given_option g{&*spec, {}};
    ++i;
    // The values: the arguments up to the next option, as many as it takes.
    const std::size_t most = spec->values == option_values::none ? 0
                             : spec->values == option_values::one
                                 ? 1
                                 : static_cast<std::size_t>(argc);
    while (i < argc && g.values.size() < most && !is_option(argv[i])) {
      g.values.push_back(argv[i++]);
    }
    const bool needs_value = spec->values == option_values::one ||
                             spec->values == option_values::some;
    if (needs_value && g.values.empty()) {
      return refuse(std::string(arg) + " needs a value");
    }
    if (spec->values == option_values::rest) rest = &*spec;
    p.given.push_back(std::move(g));
  }
  for (const given_option& g : p.given) {
    if (g.spec->needs != nullptr && !given(g.spec->needs)) {
      return refuse(std::string(g.spec->name) + " needs " + g.spec->needs);
    }
  }
  return p;
}
