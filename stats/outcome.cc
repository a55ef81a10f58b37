/*
 * Builds the fit outcome: statistics first, then the verdict judged from them, then the shape
 * check.
 */
#include "stats/outcome.h"

fit_outcome fit_outcome_of(const fit_state& s, const fit_ending& end) {
  fit_outcome o;
  o.ending = end;
  o.stats = fit_statistics(s);
  o.verdict = judge_fit(o.stats, s.par(1));
  o.shape = check_shape(p1_table_of(s));
  return o;
}
