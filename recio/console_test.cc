#include "recio/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recio/stop.h"
#include "tests/console_capture.h"

namespace {

// The Enter wait looks at column 1 only, as an (F1.1) field: nothing, a
// blank or a digit goes on; anything else is an input error (IO-07).
const std::vector<std::pair<std::string, bool>> answers = {
    {"", true},      {" ", true},   {"5", true},
    {"0abc", true},  {" y", true},  {"9 x", true},
    {"y", false},    {".", false},  {"+", false},
    {"-1", false},   {"\t", false}, {std::string(1, '\0'), false},
    {"\x1b", false},
};

TEST(ConWait, AnswerTable) {
  for (const auto& [line, goes_on] : answers) {
    SCOPED_TRACE(testing::PrintToString(line));
    console_capture con;
    const int status = stop_status([&] { con_wait_answer(line); });
    if (goes_on) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(con.out(), "");
    } else {
      EXPECT_EQ(status, exit_fatal);
      EXPECT_EQ(con.out().rfind("*ERR* IO-07 ", 0), 0u) << con.out();
    }
  }
}

// The same rule on lines from the keyboard; the end of input is IO-09.
TEST(ConWait, KeyboardLines) {
  for (const auto& [line, goes_on] : answers) {
    SCOPED_TRACE(testing::PrintToString(line));
    console_capture con(line + "\r\n");
    EXPECT_EQ(stop_status(con_wait), goes_on ? -1 : exit_fatal);
  }
  console_capture con("\n");
  EXPECT_EQ(stop_status(con_wait), -1);
  EXPECT_EQ(stop_status(con_wait), exit_fatal);
  EXPECT_EQ(con.out().rfind("*ERR* IO-09 ", 0), 0u) << con.out();
}

}  // namespace
