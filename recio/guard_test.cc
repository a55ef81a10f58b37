/*
 * Tests the guarded helpers. A table runs each operation through stop_status under console capture
 * and checks either a normal return with no output, or exit_fatal with the fault's code in the
 * diagnostic. Other tests check plain results and the trace lines written from nested traced
 * scopes.
 */
#include "recio/guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/console_capture.h"

namespace {

constexpr double big = std::numeric_limits<double>::max();

TEST(Guard, FaultsEndTheRunWithTheirCode) {
  struct {
    const char* what;
    std::function<void()> op;
    const char* code;  // nullptr: no fault
  } cases[] = {
      {"1/0", [] { gdiv(1, 0, "s"); }, "KO-01"},
      {"0/0", [] { gdiv(0, 0, "s"); }, "KO-01"},
      {"1/-0", [] { gdiv(1, -0.0, "s"); }, "KO-01"},
      {"big/0.5", [] { gdiv(big, 0.5, "s"); }, "KO-02"},
      {"tiny/big", [] { gdiv(1e-300, big, "s"); }, nullptr},
      {"big*2", [] { gmul(big, 2, "s"); }, "KO-02"},
      {"big+big", [] { gadd(big, big, "s"); }, "KO-02"},
      {"-big-big", [] { gsub(-big, big, "s"); }, "KO-02"},
      {"underflow", [] { gmul(1e-300, 1e-300, "s"); }, nullptr},
      {"sqrt(-1)", [] { gsqrt(-1, "s"); }, "LI-03"},
      {"sqrt(nan)", [] { gsqrt(std::nan(""), "s"); }, "LI-03"},
      {"int(2^31)", [] { gint(2147483648.0, "s"); }, "KO-06"},
      {"int(-2^31-1)", [] { gint(-2147483649.0, "s"); }, "KO-06"},
      {"int(2^31-0.5)", [] { gint(2147483647.5, "s"); }, nullptr},
      {"int(-2^31-0.5)", [] { gint(-2147483648.5, "s"); }, nullptr},
      {"gfinite(inf)", [] { gfinite(INFINITY, "s"); }, "KO-02"},
  };
  for (const auto& c : cases) {
    console_capture con;
    // The no-fault cases expect -1 here, the status when op returns normally.
    int status = stop_status(c.op);
    if (c.code == nullptr) {
      EXPECT_EQ(status, -1) << c.what;
      EXPECT_EQ(con.out(), "") << c.what;
    } else {
      EXPECT_EQ(status, exit_fatal) << c.what;
      // rfind at position 0 checks that the output starts with "*ERR* ", then the code and a
      // blank.
      EXPECT_EQ(con.out().rfind(std::string("*ERR* ") + c.code + " ", 0), 0u)
          << c.what << ": " << con.out();
    }
  }
}

TEST(Guard, ValuesAreThePlainOperations) {
  EXPECT_EQ(gsqrt(2, "s"), std::sqrt(2.0));
  EXPECT_TRUE(std::signbit(gsqrt(-0.0, "s")));
  // gint truncates toward zero: -2.9 gives -2, not -3.
  EXPECT_EQ(gint(-2.9, "s"), -2);
  EXPECT_EQ(gint(2.9, "s"), 2);
  EXPECT_EQ(gdiv(1, 3, "s"), 1.0 / 3.0);
}

TEST(Guard, TraceNamesTheStepAndEveryCaller) {
  console_capture con;
  int status = stop_status([] {
    traced a("outer");
    traced b("inner");
    gdiv(1, 0, "the division");
  });
  EXPECT_EQ(status, exit_fatal);
  // The trace names the failing step in the innermost traced scope first, then each enclosing
  // scope outward, every line ending in CR LF.
  EXPECT_EQ(con.out(),
            "*ERR* KO-01 division by zero\r\n"
            "  at the division in inner\r\n"
            "  called from outer\r\n");
}

}  // namespace
