#include "stats/suspectfit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "state/resonance.h"
#include "stats/fitstats.h"
#include "tests/element_table.h"

namespace {

// Six rods of 4 to 12 mm near 950 mm, measured near 145 MHz (diameter mm,
// length mm, frequency MHz), and the same table with typing errors in
// lengths: 931.5 typed 913.5, and 962.5 typed 926.5.
using rows = std::vector<std::array<double, 3>>;
const rows rods = {
    {4, 955.0, 145.624},  {6, 962.5, 143.119},  {8, 931.5, 146.042},
    {10, 948.0, 142.765}, {12, 944.5, 142.325}, {5, 968.0, 143.095},
};

rows with(rows r, int element, double length) {
  r[std::size_t(element - 1)][1] = length;
  return r;
}

p1_table table_of(const rows& r) {
  p1_table t;
  t.p2 = 0.0547;
  t.p3 = 0.733;
  for (const auto& e : r) {
    t.diameter.push_back(e[0] * mm_to_m);
    t.length.push_back(e[1] * mm_to_m);
    t.measured.push_back(e[2]);
  }
  return t;
}

// The rows without the given elements.
rows without(const rows& r, const std::vector<int>& elements) {
  rows o;
  for (std::size_t i = 0; i < r.size(); ++i) {
    bool out = false;
    for (int e : elements) out = out || e == int(i) + 1;
    if (!out) o.push_back(r[i]);
  }
  return o;
}

// The fit without the suspects is the fit of the table in which they were
// never typed: its p1 is the least-squares p1 of the rest, bit for bit,
// whatever the suspects hold, and its s and se are those the statistics
// give a fit of the rest alone at that p1.
TEST(SuspectFit, IsTheFitOfTheRest) {
  const struct {
    const char* name;
    rows table;
    std::vector<int> flagged;
    std::vector<int> left_out;
  } cases[] = {
      {"one typo", with(rods, 3, 913.5), {3}, {3}},
      {"two typos", with(with(rods, 3, 913.5), 2, 926.5), {2, 3}, {2, 3}},
      {"flags given out of order",
       with(with(rods, 3, 913.5), 2, 926.5),
       {3, 2},
       {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<suspect_fit> w =
        fit_without_suspects(table_of(c.table), c.flagged);
    ASSERT_TRUE(w);
    const rows rest = without(c.table, c.flagged);
    EXPECT_EQ(w->left_out, c.left_out);
    EXPECT_EQ(w->dof, int(rest.size()) - 1);
    // The rest alone, fitted on its own and judged by the statistics.
    std::vector<int> all(rest.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = int(i);
    const p1_fit alone = fit_p1(table_of(rest), all);
    ASSERT_TRUE(alone.ok);
    EXPECT_EQ(w->p1, alone.p1);
    const fit_stats st =
        fit_statistics(report_state(rest, w->p1, 0.0547, 0.733));
    ASSERT_TRUE(w->s && w->se && st.s && st.se);
    EXPECT_NEAR(*w->s, *st.s, 1e-12);
    EXPECT_NEAR(*w->se, *st.se, 1e-15);
    // The suspects' lengths do not matter.
    rows other = c.table;
    for (int e : c.flagged) other[std::size_t(e - 1)][1] = 2000;
    EXPECT_EQ(fit_without_suspects(table_of(other), c.flagged)->p1, w->p1);
  }
}

// The typed table's own fit is pulled by the typo; the fit without it
// gives back the length the correct table gives, near 939 mm at 145 MHz
// on 8 mm.
TEST(SuspectFit, GivesBackTheCorrectTablesLength) {
  const std::optional<suspect_fit> w =
      fit_without_suspects(table_of(with(rods, 3, 913.5)), {3});
  ASSERT_TRUE(w);
  std::vector<int> all(rods.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = int(i);
  const p1_fit typed = fit_p1(table_of(with(rods, 3, 913.5)), all);
  const p1_fit correct = fit_p1(table_of(rods), all);
  auto length = [](double p1) {
    return resonance_length(145, 8 * mm_to_m, p1, 0.0547, 0.733) / mm_to_m;
  };
  EXPECT_NEAR(length(w->p1), length(correct.p1), 0.5);
  EXPECT_NEAR(length(w->p1), 939, 1);
  EXPECT_GT(std::fabs(length(typed.p1) - length(correct.p1)), 2);
}

TEST(SuspectFit, NoneWhereNoFitCanBeMade) {
  const p1_table t = table_of(rods);
  const struct {
    const char* name;
    p1_table table;
    std::vector<int> flagged;
  } cases[] = {
      {"no flag", t, {}},
      {"one row left", table_of(without(rods, {1, 2, 3})), {1, 2}},
      {"the rest not finite",
       [&] {
         p1_table u = t;
         u.measured[0] = NAN;
         return u;
       }(),
       {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(fit_without_suspects(c.table, c.flagged));
  }
}

}  // namespace
