/*
 * Checks plain text, empty text, escape sequences, line breaks, NUL, DEL and a UTF-8 C1 pair. Each
 * bad byte becomes one '?', while space and tilde, the range's ends, stay.
 */
#include "recio/printable.h"

#include <gtest/gtest.h>

TEST(PrintableText, ReplacesEveryByteOutsidePrintableAscii) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"a model frequency is below zero", "a model frequency is below zero"},
      {"", ""},
      {"\x1b[2J\x1b]0;pwned\x07", "?[2J?]0;pwned?"},
      {"one\nfake line\r", "one?fake line?"},
      {std::string("nul\0tab\t", 8), "nul?tab?"},
      {"del\x7f", "del?"},
      {"\xc2\x9b"
       "31m",
       "??31m"},  // C1 CSI in UTF-8
      {" ~", " ~"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable_text(c.in), c.out) << c.in;
}
