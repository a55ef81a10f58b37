#include "stats/shapecheck.h"

#include <gtest/gtest.h>

#include <boost/math/distributions/fisher_f.hpp>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "state/resonance.h"
#include "state/rodlaw.h"
#include "tests/outlier_tables.h"

namespace {

struct rod {
  double d, l, f;  // mm, mm, MHz
};

p1_table table_of(const std::vector<rod>& rods,
                  model_kind model = model_kind::empirical) {
  p1_table t;
  t.model = model;
  t.p2 = model_held(model).p2;
  t.p3 = model_held(model).p3;
  for (const rod& r : rods) {
    t.length.push_back(r.l * mm_to_m);
    t.diameter.push_back(r.d * mm_to_m);
    t.measured.push_back(r.f);
  }
  return t;
}

// Nine NEC-2 rods of a 2 m table, 4 to 12 mm and 950 to 994 mm
// (tests/data/nec_rods_heldout.csv, sets band145_d4 to band145_d12): the
// model's fixed diameter term is about twice too strong at 145 MHz.
const std::vector<rod> nec_nine = {
    {4, 993.9, 143.1023}, {4, 975.5, 145.7666},  {6, 988.7, 143.0397},
    {6, 970.4, 145.6965}, {6, 961.5, 147.0248},  {9, 982.6, 142.9886},
    {9, 964.3, 145.6561}, {12, 977.3, 142.9895}, {12, 954.6, 146.3254},
};

// Every critical value against the library's Fisher F quantile.
TEST(ShapeCheck, CriticalValuesAreFisherQuantiles) {
  for (int tests = 1; tests <= 2; ++tests) {
    for (int nu = 1; nu <= 7; ++nu) {
      const double want = boost::math::quantile(boost::math::complement(
          boost::math::fisher_f_distribution<double>(1, nu), 0.01 / tests));
      ASSERT_TRUE(shape_critical(tests, nu));
      EXPECT_NEAR(*shape_critical(tests, nu), want, 1e-12 * want)
          << tests << " tests, nu " << nu;
    }
  }
  for (auto [tests, nu] : {std::pair{0, 3}, {3, 3}, {1, 0}, {1, 8}}) {
    EXPECT_FALSE(shape_critical(tests, nu)) << tests << " " << nu;
  }
}

// Which parameters are freed under each model, and the Bonferroni level
// that follows: the rod law frees A on the tables where the empirical model
// frees anything, and never the empirical model's p2 or p3.
TEST(ShapeCheck, TestsMadeFollowTheTable) {
  using v = std::vector<std::string>;
  struct row {
    std::vector<rod> rods;
    v empirical, rod_law;
  } const rows[] = {
      {{{6, 990, 143}, {6, 980, 144.4}}, {}, {}},  // two elements
      {{{6, 990, 143}, {6, 980, 144.4}, {6, 970, 145.8}}, {}, {}},
      {{{6, 990, 143}, {8, 980, 144.4}, {6, 970, 145.8}}, {"p3"}, {"A"}},
      {{{6, 990, 143}, {6, 900, 157}, {6, 970, 145.8}}, {}, {}},  // 1.1 times
      {{{6, 990, 143}, {6, 899, 157}, {6, 970, 145.8}}, {"p2"}, {"A"}},
      {{{6, 990, 143}, {8, 899, 157}, {6, 970, 145.8}}, {"p3", "p2"}, {"A"}},
  };
  for (const row& r : rows) {
    for (const auto& [model, want] :
         {std::pair{model_kind::empirical, r.empirical},
          std::pair{model_kind::rod, r.rod_law}}) {
      const shape_check c = check_shape(table_of(r.rods, model));
      v got;
      for (const shape_test& t : c.tests) {
        got.push_back(t.freed->name);
        EXPECT_EQ(t.critical,
                  shape_critical(int(want.size()), int(r.rods.size()) - 2));
      }
      EXPECT_EQ(got, want) << r.rods.size() << " rods, " << model_name(model);
    }
  }
}

// Frequencies the model gives under another p3 (or p2): the pair fit finds
// that value and the test fires; the fit is a minimum of the sum.
TEST(ShapeCheck, PairFitFindsTheParameter) {
  for (const model_kind model : {model_kind::empirical, model_kind::rod})
    for (const freed_parameter& fp : shape_rows(model)) {
      p1_table t = table_of({}, model);
      const double truth = fp.held(t) * 0.5;
      const double p1 = 0.02;
      const double ds[] = {4, 6, 9, 12, 16, 20};
      const double ls[] = {2500, 1800, 1200, 900, 600, 400};
      for (int i = 0; i < 6; ++i) {
        t.length.push_back(ls[i] * mm_to_m);
        t.diameter.push_back(ds[i] * mm_to_m);
        t.measured.push_back(0);
      }
      for (int i = 0; i < 6; ++i) {
        t.measured[std::size_t(i)] =
            std::round(model_constant / fp.effective(t, i, p1, truth) * 1000) /
            1000;
      }
      const p1_fit one = fit_p1(t, {0, 1, 2, 3, 4, 5});
      ASSERT_TRUE(one.ok);
      const pair_fit two = fit_p1_and(t, fp, one);
      ASSERT_TRUE(two.ok) << fp.name;
      EXPECT_NEAR(two.q, truth, 1e-3 * std::fabs(truth)) << fp.name;
      EXPECT_NEAR(two.p1, p1, 1e-4) << fp.name;
      EXPECT_LT(two.ssr, 1e-5) << fp.name;
      const auto ssr = [&](double a, double b) {
        double s = 0;
        for (int i = 0; i < 6; ++i) {
          const double r = model_constant / fp.effective(t, i, a, b) -
                           t.measured[std::size_t(i)];
          s += r * r;
        }
        return s;
      };
      for (double da : {-1e-6, 1e-6}) {
        EXPECT_GE(ssr(two.p1 + da, two.q), two.ssr) << fp.name;
        EXPECT_GE(ssr(two.p1, two.q + da), two.ssr) << fp.name;
      }
      const shape_check c = check_shape(t);
      ASSERT_FALSE(c.tests.empty());
      EXPECT_TRUE(c.fired) << fp.name;
    }
}

// A table whose one-parameter optimum lies next to the pole: the pair fit
// stays on the physical side, every effective length above zero.
TEST(ShapeCheck, PairFitStaysOnThePhysicalSide) {
  for (const model_kind model : {model_kind::empirical, model_kind::rod}) {
    const p1_table t = table_of(
        {{6, 990, 143}, {8, 300, 5000}, {10, 970, 145.8}, {12, 600, 240}},
        model);
    const p1_fit one = fit_p1(t, {0, 1, 2, 3});
    ASSERT_TRUE(one.ok);
    for (const freed_parameter& fp : shape_rows(model)) {
      const pair_fit two = fit_p1_and(t, fp, one);
      if (!two.ok) continue;
      EXPECT_LE(two.ssr, one.ssr) << fp.name;
      for (int i = 0; i < 4; ++i) {
        EXPECT_GT(fp.effective(t, i, two.p1, two.q), 0) << fp.name << " " << i;
      }
    }
  }
}

// The check fires on the nine NEC-2 rods (the diameter term), and on five
// of them its power is small: it stays quiet.
TEST(ShapeCheck, FiresOnNecRodsOfMixedDiameters) {
  const shape_check c = check_shape(table_of(nec_nine));
  ASSERT_EQ(c.tests.size(), 1u);
  const shape_test& t = c.tests[0];
  EXPECT_STREQ(t.freed->name, "p3");
  ASSERT_TRUE(t.value && t.f && t.critical);
  EXPECT_TRUE(t.fires) << *t.f << " against " << *t.critical;
  EXPECT_TRUE(c.fired);
  EXPECT_LT(*t.value, 0.733 * 0.75);
  EXPECT_GT(*t.value, 0);
  // The rod law meets these rods: its RMS error, from its one-parameter
  // fit, well below the empirical model's.
  const p1_fit empirical =
      fit_p1(table_of(nec_nine), {0, 1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(empirical.ok);
  ASSERT_STREQ(c.other_model, "rod");
  ASSERT_TRUE(c.other_model_rms);
  EXPECT_LT(*c.other_model_rms, 0.2 * std::sqrt(empirical.ssr / 9))
      << *c.other_model_rms;

  // Five rods of 4 to 12 mm from two bands (nec_rods.csv's calibration
  // set): both parameters are freed, each test at 0.5 %, and the misfit
  // stays below what five elements can show.
  const shape_check small = check_shape(table_of({{4, 996.6, 142.7196},
                                                  {6, 899.7, 156.9652},
                                                  {8, 987.2, 142.6114},
                                                  {10, 892.0, 156.9391},
                                                  {12, 980.0, 142.6029}}));
  ASSERT_EQ(small.tests.size(), 2u);
  for (const shape_test& s : small.tests) ASSERT_TRUE(s.f);
  EXPECT_FALSE(small.fired);
}

// The NEC-2 rods of tests/data/nec_rods_heldout.csv, as (diameter, length,
// frequency) by set.
std::map<std::string, std::vector<rod>> nec_sets() {
  std::ifstream in(ELEMFIT_SOURCE_DIR "/tests/data/nec_rods_heldout.csv");
  std::map<std::string, std::vector<rod>> sets;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string set, d, l, f;
    std::getline(row, set, ',');
    std::getline(row, d, ',');
    std::getline(row, l, ',');
    std::getline(row, f, ',');
    sets[set].push_back({std::stod(d), std::stod(l), std::stod(f)});
  }
  return sets;
}

// Bare rods meet the rod law: on tables of NEC-2 rods, mixed diameters in
// one band (each set's middle rod) and one diameter across bands, the rod
// law's check is made and stays quiet.
TEST(ShapeCheck, RodLawQuietOnNecRods) {
  const auto sets = nec_sets();
  ASSERT_GT(sets.size(), 20u);
  std::map<std::string, std::vector<rod>> tables;
  for (const auto& [name, rods] : sets) {
    if (name.rfind("span_", 0) == 0) {
      tables[name].assign(rods.begin(),
                          rods.begin() + std::min<std::ptrdiff_t>(
                                             9, std::ptrdiff_t(rods.size())));
    } else {
      std::vector<rod>& band = tables[name.substr(0, name.find('_'))];
      if (band.size() < 9) band.push_back(rods[rods.size() / 2]);
    }
  }
  ASSERT_EQ(tables.size(), 10u);
  for (const auto& [name, rods] : tables) {
    const shape_check c = check_shape(table_of(rods, model_kind::rod));
    ASSERT_EQ(c.tests.size(), 1u) << name;
    const shape_test& t = c.tests[0];
    EXPECT_STREQ(t.freed->name, "A");
    ASSERT_TRUE(t.f) << name;
    EXPECT_FALSE(c.fired) << name << ": A = " << *t.value << ", F = " << *t.f
                          << " against " << *t.critical;
    EXPECT_FALSE(c.other_model_rms) << name;
  }
}

// Rods that are not bare rods: each 3 % longer electrically than a bare rod
// (a coating, a mount that grows with the rod), 28 to 450 MHz, 3 to 20 mm.
// The rod law's A does not fit them; the empirical model's RMS error is
// given beside.
TEST(ShapeCheck, RodLawFiresOnRodsThatAreNotBare) {
  std::vector<rod> rods;
  const double ds[] = {3, 6, 10, 20, 4, 8, 12, 16, 5};
  const double fs[] = {28, 50, 70, 145, 220, 435, 29, 144, 450};
  for (int i = 0; i < 9; ++i) {
    const double d = ds[i] * mm_to_m;
    const double l =
        std::round(resonance_length(fs[i], d, 0, rod_law_a, 0) / mm_to_m);
    const double e = effective_length<plain_ops>(model_kind::rod, l * mm_to_m,
                                                 d, 0, rod_law_a, 0) +
                     0.03 * l * mm_to_m;
    rods.push_back({ds[i], l, std::round(model_constant / e * 1000) / 1000});
  }
  const shape_check c = check_shape(table_of(rods, model_kind::rod));
  ASSERT_EQ(c.tests.size(), 1u);
  const shape_test& t = c.tests[0];
  ASSERT_TRUE(t.value && t.f && t.critical);
  EXPECT_TRUE(t.fires) << *t.f << " against " << *t.critical;
  EXPECT_GT(*t.value, rod_law_a);
  ASSERT_STREQ(c.other_model, "empirical");
  ASSERT_TRUE(c.other_model_rms);
  const p1_fit other = fit_p1(table_of(rods), {0, 1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(other.ok);
  EXPECT_EQ(*c.other_model_rms, std::sqrt(other.ssr / 9));
}

// The other model's RMS error is left out where that model has no value for
// a row: a stubby rod, L/D below e, under the rod law.
TEST(ShapeCheck, NoOtherModelWhereItHasNoValue) {
  p1_table t = table_of(nec_nine);
  t.length[0] = 2.5 * t.diameter[0];
  t.measured[0] = 400;
  const shape_check c = check_shape(t);
  ASSERT_TRUE(c.fired);
  EXPECT_FALSE(c.other_model);
  EXPECT_FALSE(c.other_model_rms);
}

// Tables made from each model itself, with scatter: the check fires at
// most at its nominal rate of 1 % (plus three binomial standard
// deviations).
TEST(ShapeCheck, NominalRateOnTablesOfTheModel) {
  for (const model_kind model : {model_kind::empirical, model_kind::rod}) {
    constexpr int tables = 2000;
    int made = 0, fired = 0;
    outlier_tables::rng g{4242};
    for (int k = 0; k < tables; ++k) {
      const int n = 3 + g.below(7);
      const shape_check c =
          check_shape(outlier_tables::make_table(g, n, 0, 0, model).t);
      if (c.tests.empty()) continue;
      ++made;
      fired += c.fired ? 1 : 0;
    }
    ASSERT_GT(made, tables / 2);
    EXPECT_LE(fired, 0.01 * made + 3 * std::sqrt(0.01 * made))
        << fired << " of " << made << ", " << model_name(model);
  }
}

}  // namespace
