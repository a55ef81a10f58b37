/*
 * Tests loadel, which reads ELEMENT.DAT's fixed (I2,3F10.3) records into fs. Each case writes a
 * file into a scratch directory, runs the loader under stop_status, and compares the status, the
 * console records, the loaded count and the notes on standard error. The cases cover where the
 * table ends (a terminator, a blank line, an unreadable field, a Ctrl-Z) and what stops the run
 * (too many elements, wrong order, diameter range, a sixth class). Further tests cover the look
 * past a terminator for element lines, class numbering by first appearance, and a bit-for-bit
 * match with a reference loader over fuzz seeds.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "recio/numconv.h"
#include "state/state.h"
#include "tests/console_capture.h"
#include "tests/reference/loader.h"
#include "tests/reference/seeds.h"
#include "tests/scratch_dir.h"

namespace {

// One ELEMENT.DAT line in the (I2,3F10.3) layout.
std::string row(int n, double dia, double len, double mhz) {
  char buf[64];
  // %2d puts the number in columns 1-2 and each value takes ten columns with three decimals, so
  // row(1, 6, 500, 280) gives " 1     6.000   500.000   280.000" with CR LF.
  std::snprintf(buf, sizeof buf, "%2d%10.3f%10.3f%10.3f\r\n", n, dia, len, mhz);
  return buf;
}

struct loaded {
  int status;       // -1: the loader returned
  std::string out;  // console
  int nel;
  std::string err;  // standard error
};

// fs is reset before each load so nothing from an earlier case survives; fs is left as loadel set
// it, for tests that look at elem and dcls afterwards.
loaded load(const std::string& file) {
  scratch_dir dir;
  scratch_dir::write("ELEMENT.DAT", file);
  console_capture con;
  fs = fit_state{};
  testing::internal::CaptureStderr();
  int status = stop_status([] { loadel(); });
  std::string err = testing::internal::GetCapturedStderr();
  return {status, con.out(), fs.nel, err};
}

// The note on standard error for a table cut short at line n.
std::string cut(int n, const std::string& what, const std::string& loaded) {
  // The exact note note() writes for a table ended by an unreadable record, with the loaded count
  // spelled as elements() spells it.
  return "elemfit: ELEMENT.DAT line " + std::to_string(n) + ": " + what +
         "; the table ends before it (" + loaded + " loaded)\n";
}
std::string ctrl_z(int n, const std::string& loaded) {
  return "elemfit: ELEMENT.DAT line " + std::to_string(n) +
         ": a Ctrl-Z (end-of-file mark) ends the file there; the lines after "
         "it were not read (" +
         loaded + " loaded)\n";
}

// The note for a table that ended at line n while count lines after it read
// as elements.
std::string ended(int n, const std::string& what, int count,
                  const std::string& loaded) {
  // The note for a table ended by a terminator, with "line ... was" for one following element line
  // and "lines ... were" for more.
  return "elemfit: ELEMENT.DAT line " + std::to_string(n) + ": " + what + "; " +
         std::to_string(count) +
         (count == 1 ? " line after it that reads as an element was"
                     : " lines after it that read as elements were") +
         " not read (" + loaded + " loaded)\n";
}

std::string rows(int count, int first_number = 1) {
  std::string s;
  // Lengths 500, 501, ... keep the rows distinct, and diameter 6 keeps them all in one class.
  for (int i = 0; i < count; ++i) s += row(first_number + i, 6, 500 + i, 280);
  return s;
}

// The count is raised before each read, so with ten rows it reaches 11 and the run is refused
// before an eleventh read, which is why nel is 11 there. Nine rows end at end of file with nel 9.
// A refusal leaves nel at the record that caused it, e.g. 3 for "numbered 1 2 4". With "five
// diameters", 1.4 falls in the same class as 1, so six rows still load.
TEST(Loader, EndsTheTableOrStopsTheRun) {
  const std::string many = "Too many elements in ELEMENT.DAT!\r\n";
  const std::string order = "Elements not in correct order in ELEMENT.DAT!\r\n";
  const std::string dias = "TOO MANY ELEMENT DIAMETERS\r\n";
  const std::string range = "Element diameter out of range in ELEMENT.DAT!\r\n";
  struct {
    const char* what;
    std::string file;
    int status;
    std::string out;
    int nel;
    std::string err = "";  // standard error
  } cases[] = {
      {"nine and terminator", rows(9) + row(0, 1, 2, 3), -1, "", 9},
      {"nine at end of file", rows(9), -1, "", 9},
      {"ten", rows(10), exit_refused, many, 11},
      {"ten and terminator", rows(10) + row(0, 1, 2, 3), exit_refused, many,
       11},
      {"empty file", "", -1, "", 0},
      {"first record 0", row(0, 6, 500, 280) + rows(2), -1, "", 0,
       ended(1, "the element number 0 ends the table", 2, "0 elements")},
      {"blank line ends", rows(2) + "\n" + rows(1, 3), -1, "", 2,
       ended(3, "a blank line ends the table", 1, "2 elements")},
      {"letter ends", rows(2) + " 3     6.0x0", -1, "", 2,
       cut(3, "the diameter field cannot be read", "2 elements")},
      {"tab ends", rows(1) + " 2\t", -1, "", 1,
       cut(2, "a tab in the diameter field", "1 element")},
      {"first unreadable", "x1", -1, "", 0,
       cut(1, "the element number field cannot be read", "0 elements")},
      // A byte-order mark takes the element number's columns: it is named,
      // and the table still ends there.
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + rows(2), -1, "", 0,
       "elemfit: ELEMENT.DAT line 1: a UTF-8 byte-order mark (bytes EF BB "
       "BF) starts the file, so the element number field cannot be read; the "
       "table ends before it: save ELEMENT.DAT without the mark (0 elements "
       "loaded)\n"},
      {"byte-order mark bytes on line 2", rows(1) + "\xEF\xBB\xBF" + rows(1, 2),
       -1, "", 1,
       cut(2, "the element number field cannot be read", "1 element")},
      {"point in number", "1.    6.000", -1, "", 0,
       cut(1, "the element number field cannot be read", "0 elements")},
      {"tab in the length",
       rows(3) + " 4     6.000 \t 500.000   280.000\n" + rows(5, 5), -1, "", 3,
       cut(4, "a tab in the length field", "3 elements")},
      {"decimal comma", rows(1) + " 2     6.000   500.000   280,000\n", -1, "",
       1, cut(2, "a comma in the frequency field", "1 element")},
      {"sign alone", rows(1) + " 2     6.000   -\n", -1, "", 1,
       cut(2, "the length field cannot be read", "1 element")},
      {"too large", rows(2) + " 3     6.000    1E999    280.000\n", -1, "", 2,
       cut(3, "the length field holds a number too large", "2 elements")},
      {"ninth loads, tenth unreadable", rows(9) + "1x", -1, "", 9,
       cut(10, "the element number field cannot be read", "9 elements")},
      {"unreadable after the terminator", rows(1) + row(0, 1, 2, 3) + "xx\n",
       -1, "", 1},
      {"unreadable after a blank line", rows(1) + "\nxx\n", -1, "", 1},
      {"Ctrl-Z, then lines", rows(2) + "\x1a\r\n" + rows(2, 3), -1, "", 2,
       ctrl_z(3, "2 elements")},
      {"Ctrl-Z in a record, then a line",
       rows(1) + " 2     6.000   501.000"
                 "   280.000\x1a\n 3",
       -1, "", 2, ctrl_z(2, "2 elements")},
      {"Ctrl-Z, then text on its line", rows(1) + "\x1a 2", -1, "", 1,
       ctrl_z(2, "1 element")},
      {"Ctrl-Z, then blanks only", rows(2) + "\x1a\r\n  \n\x1a\x1a", -1, "", 2},
      {"Ctrl-Z, then a tab", rows(2) + "\x1a\r\n \t\n", -1, "", 2,
       ctrl_z(3, "2 elements")},
      {"Ctrl-Z, then a NUL", rows(2) + "\x1a" + std::string(1, '\0'), -1, "", 2,
       ctrl_z(3, "2 elements")},
      {"Ctrl-Z at the very end", rows(2) + "\x1a", -1, "", 2},
      {"Ctrl-Z after the terminator",
       rows(1) + row(0, 1, 2, 3) + "\x1a" + rows(1, 2), -1, "", 1},
      {"Ctrl-Z cuts a record short",
       rows(1) + " 2     6.0\x1a"
                 "00   501.000"
                 "   280.000\n",
       -1, "", 2, ctrl_z(2, "2 elements")},
      {"numbered 1 2 4", rows(2) + row(4, 6, 1, 1), exit_refused, order, 3},
      {"first numbered 2", row(2, 6, 1, 1), exit_refused, order, 1},
      {"six diameters",
       row(1, 1, 1, 1) + row(2, 2, 1, 1) + row(3, 3, 1, 1) + row(4, 4, 1, 1) +
           row(5, 5, 1, 1) + row(6, 6, 1, 1),
       exit_refused, dias, 6},
      {"five diameters",
       row(1, 1, 1, 1) + row(2, 2, 1, 1) + row(3, 3, 1, 1) + row(4, 4, 1, 1) +
           row(5, 5, 1, 1) + row(6, 1.4, 1, 1),
       -1, "", 6},
      // A sixth diameter with a wrong number: the diameter check comes first.
      {"sixth diameter misnumbered",
       row(1, 1, 1, 1) + row(2, 2, 1, 1) + row(3, 3, 1, 1) + row(4, 4, 1, 1) +
           row(5, 5, 1, 1) + row(9, 6, 1, 1),
       exit_refused, dias, 6},
      {"diameter rounds to 0", row(1, 0.49, 1, 1), exit_refused, range, 1},
      {"diameter rounds to 33", row(1, 32.5, 1, 1), exit_refused, range, 1},
      {"negative diameter", row(1, -3, 1, 1), exit_refused, range, 1},
      {"diameter 32.49", row(1, 32.49, 1, 1), -1, "", 1},
  };
  // Each failing field is tagged with the case's name.
  for (const auto& c : cases) {
    loaded got = load(c.file);
    EXPECT_EQ(got.status, c.status) << c.what;
    EXPECT_EQ(got.out, c.out) << c.what;
    EXPECT_EQ(got.nel, c.nel) << c.what;
    EXPECT_EQ(got.err, c.err) << c.what;
  }
}

// A table that ends at element number 0 or a blank one says so when lines
// after it would have read as elements; lines that would not (notes, a
// second terminator, numbers out of range, unreadable fields) are not
// counted, and a terminator with nothing such after it stays silent.
TEST(Loader, NotesElementLinesAfterTheEndOfTheTable) {
  const std::string blank_number =
      "the element number (columns 1-2) is blank, which ends the table";
  const std::string zero = "the element number 0 ends the table";
  const std::string blank_line = "a blank line ends the table";
  // The sample's third line with its element number lost.
  const std::string lost = "  3     8.000  1010.000   130.158\n";
  struct {
    const char* what;
    std::string file;
    int nel;
    std::string err;
  } cases[] = {
      {"blank number, then elements", rows(2) + lost + rows(6, 4), 2,
       ended(3, blank_number, 6, "2 elements")},
      {"explicit 0, then elements", rows(2) + row(0, 6, 500, 280) + rows(2, 3),
       2, ended(3, zero, 2, "2 elements")},
      {"first line 0, then one element", " 0\r\n" + rows(1, 1), 0,
       ended(1, zero, 1, "0 elements")},
      {"blank line, CR LF, then a line without LF",
       rows(1) + "\r\n" + row(2, 6, 1, 1).substr(0, 32), 1,
       ended(2, blank_line, 1, "1 element")},
      {"element 10 counts, 11 does not",
       rows(1) + " 0\n" + row(10, 6, 1, 1) + row(11, 6, 1, 1), 1,
       ended(2, zero, 1, "1 element")},
      {"short element line counts", rows(1) + "\n 2\n", 1,
       ended(2, blank_line, 1, "1 element")},
      {"0 terminator, then notes",
       rows(3) + " 0\n# measured 2024\n"
                 "10 elements\nsee below\n",
       3, ""},
      {"0 terminator, then blank lines", rows(3) + " 0\n\n   \n", 3, ""},
      {"0 terminator at end of file", rows(3) + " 0", 3, ""},
      {"0 terminator, then more terminators",
       rows(3) + " 0\n 0\n" + row(0, 6, 1, 1), 3, ""},
      {"0 terminator, then negative and unreadable numbers",
       rows(2) + " 0\n" + row(-1, 6, 1, 1) +
           " 3     6.000   500,00    280.000\n" + " 3\t    6.000\n",
       2, ""},
      // Lines after a Ctrl-Z are not part of the file.
      {"0 terminator, Ctrl-Z, then elements", rows(2) + " 0\n\x1a" + rows(2, 3),
       2, ""},
      {"element in front of a Ctrl-Z counts",
       rows(2) + " 0\n" + row(3, 6, 1, 1).substr(0, 32) + "\x1a" + rows(1, 4),
       2, ended(3, zero, 1, "2 elements")},
  };
  // These cases only end the table and never stop the run, so the status is always -1 and the
  // console is empty.
  for (const auto& c : cases) {
    const loaded got = load(c.file);
    EXPECT_EQ(got.status, -1) << c.what;
    EXPECT_EQ(got.out, "") << c.what;
    EXPECT_EQ(got.nel, c.nel) << c.what;
    EXPECT_EQ(got.err, c.err) << c.what;
  }
}

// Only the first 64 KiB after the terminator are looked at, whole lines of
// them: a huge file behind it costs no more than that.
TEST(Loader, LooksOnlyAShortWayPastTheEndOfTheTable) {
  // Two elements, a terminator, element 3 inside the window, then a 65536-blank line and element 4
  // beyond it.
  std::string file = rows(2) + " 0\n" + rows(1, 3);
  file += std::string(65536, ' ') + "\n" + rows(1, 4);
  loaded got = load(file);
  // The first 65536 bytes after the terminator hold element 3 and most of the blanks but no LF
  // after them, so the window is cut back to the end of element 3 and only that line is counted.
  EXPECT_EQ(got.nel, 2);
  EXPECT_EQ(got.err,
            ended(3, "the element number 0 ends the table", 1, "2 elements"));
}

TEST(Loader, TooLargeForAnIntegerIsADiagnostic) {
  // A diameter of 1.0E10 fails gint's rounding, which stops the run fatally before the range
  // check; only the start of the console record is compared.
  loaded got = load(" 1    1.0E10       1.0     100.0");
  EXPECT_EQ(got.status, exit_fatal);
  EXPECT_EQ(got.out.rfind("*ERR* KO-06 ", 0), 0u) << got.out;
}

TEST(Loader, GivesClassesInOrderOfFirstAppearance) {
  // Diameters 3 and 3.4 share slot 3, as 2.5 does; 5 takes slot 5 and 7.5 takes slot 8. Class
  // numbers count up from 10 in order of first appearance.
  load(row(1, 3, 1, 1) + row(2, 5, 1, 1) + row(3, 3.4, 1, 1) +
       row(4, 7.5, 1, 1) + row(5, 2.5, 1, 1));
  for (int i = 1; i <= 32; ++i) {
    int expect = i == 3 ? 10 : i == 5 ? 11 : i == 8 ? 12 : 0;
    EXPECT_EQ(fs.dcls(i), expect) << i;
  }
}

TEST(Loader, KeepsTheValuesOfTheRecordThatEndedTheTable) {
  // Implied decimals: a field without a point counts thousandths.
  loaded got = load(
      " 1      1234      2450   144.000\r\n"
      " 0       7.5     100.0       1.0\r\n");
  EXPECT_EQ(got.nel, 1);
  EXPECT_EQ(fs.elem(1, col_diameter), 1.234);
  EXPECT_EQ(fs.elem(1, col_length), 2.45);
  EXPECT_EQ(fs.elem(1, col_frequency), 144.0);
  EXPECT_EQ(fs.elem(2, col_diameter), 7.5);
  EXPECT_EQ(fs.elem(2, col_frequency), 1.0);
  // The terminator's diameter gets no class.
  EXPECT_EQ(fs.dcls(8), 0);

  // A short line reads its missing columns as blanks.
  got = load(" 1");
  EXPECT_EQ(got.status, exit_refused);  // diameter 0 has no class
}

// The loader against the restatement of the table rules on the fuzz seeds
// (odd files kept for their shapes) and the sample table: the outcome and
// every element value, count and class bit for bit.
TEST(Loader, MatchesTheReferenceOnTheSeeds) {
  auto files = ref::fuzz_seeds("loader");
  // The seed set must be larger than five, so the match cannot pass over an empty or near-empty
  // set.
  ASSERT_GT(files.size(), 5u);
  files.emplace_back(
      "sample", scratch_dir::read(ELEMFIT_SOURCE_DIR "/examples/ELEMENT.DAT"));
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    auto want = std::make_unique<ref::load_outcome>();
    ref::load(file, *want);
    const loaded got = load(file);
    EXPECT_EQ(got.status, want->status);
    // For a fatal stop only the start of the console output must match the reference; other
    // outcomes must match in full.
    if (want->status == exit_fatal) {
      EXPECT_EQ(got.out.rfind(want->text, 0), 0u) << got.out;
    } else {
      EXPECT_EQ(got.out, want->text);
    }
    EXPECT_EQ(fs.nel, want->st.nel);
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(fs.dcls(i), want->st.dcls(i)) << i;
    // All ten rows are compared, including row nel + 1 that a terminator's values fill; bit_copy
    // makes the comparison exact to the bit.
    for (int n = 1; n <= 10; ++n)
      for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(bit_copy<uint64_t>(fs.elem(n, c)),
                  bit_copy<uint64_t>(want->st.elem(n, c)))
            << n << "," << c;
  }
}

TEST(Loader, CreatesAMissingFileEmpty) {
  scratch_dir dir;
  console_capture con;
  fs = fit_state{};
  // A missing ELEMENT.DAT is created empty and loads as zero elements with a normal return.
  EXPECT_EQ(stop_status([] { loadel(); }), -1);
  EXPECT_EQ(fs.nel, 0);
  EXPECT_EQ(scratch_dir::read("ELEMENT.DAT"), "");
}

}  // namespace
