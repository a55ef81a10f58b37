/*
 * Puts the model-shape check into words. shape_check_text returns one outcome phrase, chosen in
 * priority order: too few elements, nothing to test, fired tests, tests without an F value, a weak
 * check, then no misfit. shape_misfits writes one sentence per fired test from its
 * freed_parameter's wording and the test's numbers.
 */
#include "report/shapetext.h"

#include "recio/numtext.h"
#include "report/svgtext.h"

namespace {

std::string count_text(int n) {
  return int_text(n) + (n == 1 ? " element" : " elements");
}

}  // namespace

std::string shape_check_text(const shape_check& c) {
  // Fewer than three elements short-circuits before the tests are looked at.
  if (c.n < 3) return "not possible with " + count_text(c.n);
  if (c.tests.empty())
    return "nothing to free: one diameter, lengths within 10 %";
  std::vector<std::string> fired, failed;
  for (const shape_test& t : c.tests) {
    if (t.fires) fired.push_back(t.freed->term);
    // A test without an F value counts as one whose freed parameter could not be fitted with p1;
    // it is reported only when no test fired.
    if (!t.f) failed.push_back(t.freed->name);
  }
  if (!fired.empty()) {
    if (fired.size() == 1) return "the model's " + fired[0] + " does not fit";
    std::string terms;
    for (std::size_t i = 0; i < fired.size(); ++i) {
      // The trailing " term" is cut so the terms share one plural. For example, "diameter term"
      // and "length term" give "the model's diameter and length terms do not fit", and three terms
      // read "a, b and c". A term without " term" stays whole.
      const std::string term = fired[i].substr(0, fired[i].rfind(" term"));
      terms += (i == 0 ? "" : i + 1 == fired.size() ? " and " : ", ") + term;
    }
    return "the model's " + terms + " terms do not fit";
  }
  if (!failed.empty()) {
    std::string names;
    for (std::size_t i = 0; i < failed.size(); ++i)
      names += (i == 0 ? "" : " and ") + failed[i];
    return names + " cannot be fitted with p1";
  }
  // With at most shape_check_weak_n elements, a clean check still carries the warning that only a
  // large misfit shows.
  if (c.n <= shape_check_weak_n)
    return "no misfit found; with " + count_text(c.n) +
           " only a large misfit can be found";
  return "no misfit found";
}

std::vector<std::string> shape_misfits(const shape_check& c) {
  std::vector<std::string> lines;
  for (const shape_test& t : c.tests) {
    if (!t.fires) continue;
    const freed_parameter& fp = *t.freed;
    // value, f and critical are dereferenced here, so every fired test must carry all three.
    std::string line = std::string("the model's ") + fp.term +
                       " does not fit these rods (" + fp.name + " would be " +
                       fixed_ties_away(*t.value, fp.decimals) + ", not " +
                       fixed_ties_away(t.held, fp.decimals) +
                       "; F = " + fixed_ties_away(*t.f, 1) + " against " +
                       fixed_ties_away(*t.critical, 1) + "): lengths for " +
                       fp.reaches + " may be off by several mm";
    // The other model's RMS error is added only when both its name and its value are set.
    if (c.other_model && c.other_model_rms) {
      line += std::string("; with --model ") + c.other_model +
              " the RMS error would be " +
              fixed_ties_away(*c.other_model_rms, 3) + " MHz";
    }
    lines.push_back(line);
  }
  return lines;
}
