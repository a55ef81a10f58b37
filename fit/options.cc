/*
 * Parses the command line against an option table in two passes. The first pass requires each
 * argument to be a known option not yet given, followed by as many values as its kind allows, with
 * nothing after a rest-taking option's values. The second pass checks that each option's needed
 * option was given. The first violation returns the reason with an empty option list.
 */
#include "fit/options.h"

#include <algorithm>
#include <string_view>

namespace {

bool is_option(std::string_view arg) { return arg.starts_with("--"); }

}  // namespace

const given_option* parsed_options::find(option_id id) const {
  for (const given_option& g : given()) {
    if (g.spec->id == id) return &g;
  }
  return nullptr;
}

parsed_options parse_options(std::span<const option_spec> table, int argc,
                             char** argv) {
  parsed_options p;
  auto given = [&](std::string_view name) {
    const auto g = p.given();
    return std::any_of(g.begin(), g.end(), [&](const given_option& o) {
      return name == o.spec->name;
    });
  };
  auto refuse = [&](std::string why) {
    p.refused = std::move(why);
    // A refused line carries no options, so main acts on none of them.
    p.count = 0;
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
    // Names are compared, so a repeat is caught even when the two are far apart.
    if (given(arg)) return refuse(std::string(arg) + " is given twice");
    if (rest != nullptr) {
      return refuse(std::string(arg) + " after the values of " + rest->name);
    }
    ++i;
    // The values: the arguments up to the next option, as many as it takes.
    const int first = i;
    // The argc bound lets some and rest take every argument up to the next one beginning with
    // "--", so no value can start with two dashes.
    const int most = spec->values == option_values::none  ? 0
                     : spec->values == option_values::one ? 1
                                                          : argc;
    while (i < argc && i - first < most && !is_option(argv[i])) ++i;
    const bool needs_value = spec->values == option_values::one ||
                             spec->values == option_values::some;
    // rest and none may end up with no value; for example, --cut alone passes here.
    if (needs_value && i == first) {
      return refuse(std::string(arg) + " needs a value");
    }
    // Set after its values are taken, so any option that follows is refused at the check above.
    if (spec->values == option_values::rest) rest = &*spec;
    // The values span points into argv and copies nothing, keeping an accepted line free of
    // allocation.
    p.options[p.count++] = {&*spec, {argv + first, argv + i}};
  }
  for (const given_option& g : p.given()) {
    // For example, --method given without --resonance and without --import is refused as "--method
    // needs --resonance or --import".
    if (g.spec->needs != nullptr && !given(g.spec->needs) &&
        (g.spec->or_needs == nullptr || !given(g.spec->or_needs))) {
      std::string why = std::string(g.spec->name) + " needs " + g.spec->needs;
      if (g.spec->or_needs != nullptr)
        why += std::string(" or ") + g.spec->or_needs;
      return refuse(why);
    }
  }
  return p;
}
