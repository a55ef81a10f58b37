/*
 * Tests the import of hand-kept rows into ELEMENT.DAT and its commands. Each accepted table is
 * turned into bytes by import_file, compared with a file written out by hand, and then read back
 * through the program's own loadel, so that importer and loader must agree value for value.
 * Refusals are checked as exact messages. A lambda given as the resonance_reader records which
 * sweep paths are asked for and returns fixed resonances. import_rows_file and import_command run
 * in a scratch directory to check what is written, kept or backed up, and which status comes back.
 */
#include "fit/import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "fit/import_rows.h"
#include "state/state.h"
#include "tests/console_capture.h"
#include "tests/scratch_dir.h"

namespace {

// ELEMENT.DAT's lines as written, each ending in CR LF, then " 0".
std::string dat(const std::vector<std::string>& lines) {
  std::string s;
  // Every record and the terminator end in CR LF, so the expected bytes must match import_file's
  // output to the byte.
  for (const std::string& l : lines) s += l + "\r\n";
  return s + " 0\r\n";
}

// Loads bytes as ELEMENT.DAT with the program's loader and checks that it
// reads the table's rows, and only them, to the values written.
void loads_back(const std::string& bytes, const import_table& t) {
  scratch_dir dir;
  scratch_dir::write("ELEMENT.DAT", bytes);
  console_capture con;
  // The fit state is reset so that nel and the element values come only from this load and not
  // from an earlier case.
  fs = fit_state{};
  // The loader writes its notes on standard error (note in loader.cc), so an empty capture means
  // the table was not cut short anywhere.
  testing::internal::CaptureStderr();
  // stop_status gives -1 when loadel returns normally; any other value is the status the run
  // stopped with.
  const int status = stop_status([] { loadel(); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(status, -1) << con.out();
  // ASSERT rather than EXPECT, because the loop below indexes t.rows by the loaded count and must
  // not run past it.
  ASSERT_EQ(fs.nel, int(t.rows.size()));
  for (int i = 1; i <= fs.nel; ++i) {
    const import_row& r = t.rows[std::size_t(i - 1)];
    // The exact equality demands that thousandths over 1000 give the same double the loader reads
    // from the printed field, e.g. 294606 / 1000 and "294.606".
    EXPECT_EQ(fs.elem(i, col_diameter), double(r.diameter) / 1000) << i;
    EXPECT_EQ(fs.elem(i, col_length), double(r.length) / 1000) << i;
    EXPECT_EQ(fs.elem(i, col_frequency), double(r.frequency) / 1000) << i;
  }
}

// Values come out exact to the thousandth of mm or MHz, with a note whenever a unit was converted
// or a value rounded. In the inch case, 37.4375 in × 25.4 = 950.9125 mm needs a fourth decimal, so
// it becomes 950.913 with a rounded note, while 0.1 in gives exactly 2.540 and is only noted as
// converted. In the capitals case, 999999.999 fills all ten columns, so it runs straight on from
// the diameter as "6.500999999.999" and still loads back.
TEST(Import, RowsBecomeTheLoadersColumns) {
  struct {
    const char* what;
    std::string text;
    std::string file;
    std::vector<std::string> notes;
  } cases[] = {
      {"semicolons with decimal commas",
       "1;6,0;480,5;294,606\r\n2;8;500;280,1\r\n",
       dat({" 1     6.000   480.500   294.606",
            " 2     8.000   500.000   280.100"}),
       {}},
      {"tabs, a header in another order, units",
       "Frequency [MHz]\tLength_cm\tDia (mm)\n144,1\t95,25\t6\n"
       "146,25\t94\t6\t\t\n",
       dat({" 1     6.000   952.500   144.100",
            " 2     6.000   940.000   146.250"}),
       {"line 2, length: 95,25 cm = 952.500 mm (converted)",
        "line 3, length: 94 cm = 940.000 mm (converted)"}},
      {"trailing zeros, blanks, no number column",
       "  6.000000   480.50000   294.606000\n\n 0.5 1 0.001\n",
       dat({" 1     6.000   480.500   294.606",
            " 2     0.500     1.000     0.001"}),
       {}},
      {"a length in sixteenths of an inch",
       "n,d [mm],l [in],f [kHz]\n1,6,37.4375,144100\n2,32.499,0.1,\"144300\"\n",
       dat({" 1     6.000   950.913   144.100",
            " 2    32.499     2.540   144.300"}),
       {"line 2, length: 37.4375 in = 950.9125 mm, rounded to 950.913 mm",
        "line 2, frequency: 144100 kHz = 144.100 MHz (converted)",
        "line 3, length: 0.1 in = 2.540 mm (converted)",
        "line 3, frequency: 144300 kHz = 144.300 MHz (converted)"}},
      {"a spreadsheet's CSV: a mark, quotes, a header in capitals",
       "\xEF\xBB\xBF\"NO\",\"D_MM\",\"L\",\"F_GHZ\"\r\n"
       "\"01\", \"6.5\" ,999999.999,0.1445\r\n",
       dat({" 1     6.500999999.999   144.500"}),
       {"line 2, frequency: 0.1445 GHz = 144.500 MHz (converted)"}},
      {"units in brackets between blanks",
       "dia (in)  l [mm]  f\n0.25 480.5 294.606\n",
       dat({" 1     6.350   480.500   294.606"}),
       {"line 2, diameter: 0.25 in = 6.350 mm (converted)"}},
      {"nine elements, five diameters, CR alone",
       "6 500 280\r8 500 280\r10 500 280\r12 500 280\r16 500 280\r"
       "6 400 350\r8 400 350\r10 400 350\r16.4 400 350\r",
       dat({" 1     6.000   500.000   280.000",
            " 2     8.000   500.000   280.000",
            " 3    10.000   500.000   280.000",
            " 4    12.000   500.000   280.000",
            " 5    16.000   500.000   280.000",
            " 6     6.000   400.000   350.000",
            " 7     8.000   400.000   350.000",
            " 8    10.000   400.000   350.000",
            " 9    16.400   400.000   350.000"}),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    import_table t;
    // An empty folder and an empty resonance_reader: none of these cases names a sweep, and
    // success is the empty string.
    ASSERT_EQ(import_rows(c.text, "", {}, t), "");
    const std::string file = import_file(t);
    EXPECT_EQ(file, c.file);
    // Cases already in mm and MHz with at most three decimals must leave notes empty.
    EXPECT_EQ(t.notes, c.notes);
    loads_back(file, t);
  }
}

// Each refusal names the line from 1 and the column, or the whole file. "rounds to zero" traces
// 0.4 kHz = 0.0004 MHz, less than half a thousandth, so it becomes 0. In the binary case, the
// length 10 keeps the NUL byte, and the three unprintable bytes \x01, \xff and \0 each show as
// "?".
TEST(Import, RefusesNamingTheLineAndColumn) {
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += std::to_string(i) + " 6 500 280\n";
  std::string six_classes;
  // No number column, diameters 2, 4, ... 12: each row opens a new whole-millimetre class, so the
  // sixth row is the sixth class.
  for (int i = 1; i <= 6; ++i)
    six_classes += std::to_string(2 * i) + " 500 280\n";
  struct {
    const char* what;
    std::string text;
    std::string why;
  } cases[] = {
      {"ten rows", ten,
       "line 10: a tenth element; ELEMENT.DAT holds at most nine"},
      {"wider than the field", "6 500 1000000",
       "line 1, frequency: \"1000000\" is too large for its 10 columns (at "
       "most 999999.999 MHz)"},
      {"wider once converted", "d,l [m],f\n6,1000,280",
       "line 2, length: \"1000\" is too large for its 10 columns (at most "
       "999999.999 mm)"},
      {"a diameter below the loader's", "0.499 500 280",
       "line 1, diameter: 0.499 mm is outside the diameters elemfit reads "
       "(0.5 to below 32.5 mm)"},
      {"a diameter above it", "1 6 500 280\n2 32.5 500 280",
       "line 2, diameter: 32.500 mm is outside the diameters elemfit reads "
       "(0.5 to below 32.5 mm)"},
      {"zero", "6 0.000 280", "line 1, length: \"0.000\" is zero"},
      {"rounds to zero", "d,l,f [kHz]\n6,500,0.4",
       "line 2, frequency: \"0.4\" is 0.0004 MHz, which rounds to zero"},
      {"negative", "6 500 -280", "line 1, frequency: \"-280\" is below zero"},
      {"out of order", "1 6 500 280\n3 6 500 280",
       "line 2, element number: \"3\" where 2 comes next: the elements are "
       "numbered 1, 2, 3, ... in order"},
      {"not starting at 1", "0 6 500 280",
       "line 1, element number: \"0\" where 1 comes next: the elements are "
       "numbered 1, 2, 3, ... in order"},
      {"a number with decimals", "1.0 6 500 280",
       "line 1, element number: \"1.0\" is not a whole number"},
      {"a sixth diameter class", six_classes,
       "line 6, diameter: 12.000 mm is a sixth diameter class (diameters are "
       "classed by whole millimetres; the rows before have 2, 4, 6, 8, 10 "
       "mm): elemfit fits at most five"},
      {"four decimals in the column's unit", "6 500.0001 280",
       "line 1, length: \"500.0001\" has more than three decimals: the column "
       "keeps 0.001 mm; round it yourself, so that nothing is rounded unseen"},
      {"an unknown header cell", "n;d;l;f;width\n1;6;500;280;3",
       "line 1, header: \"width\" is not a column's name (element number: n, "
       "no, element; diameter: d, dia, diameter; length: l, length; "
       "frequency: f, freq, frequency; a unit may follow in brackets or "
       "after _)"},
      {"a unit the column cannot take", "d;l;f [mm]\n6;500;280",
       "line 1, header: \"f [mm]\" is the frequency's unit is one of kHz, "
       "MHz, GHz"},
      {"a column twice", "d\tdia\tl\tf\n6\t6\t500\t280",
       "line 1, header: \"dia\" names the diameter a second time"},
      {"a column missing", "n d f\n1 6 280",
       "line 1, header: no length column"},
      {"both decimal marks", "6;500,5;280\n6;400.5;300",
       "line 2, length: \"400.5\" has a decimal point where line 1 has a "
       "decimal comma: use one decimal mark throughout"},
      {"a decimal comma between commas", "6,\"500,5\",280",
       "line 1, length: \"500,5\" has a decimal comma, which a file whose "
       "cells are set apart by commas or blanks cannot use: separate them by "
       "semicolons or tabs, or write decimal points"},
      {"an exponent", "6 5e2 280",
       "line 1, length: \"5e2\" has an exponent: write the number out"},
      {"text", "6 500 abc", "line 1, frequency: \"abc\" is not a number"},
      {"an empty cell", "6;;280", "line 1, length: the cell is empty"},
      {"a short row", "6 500 280\n6 500",
       "line 2: 2 cells where the first row has 3"},
      {"two cells", "6 500",
       "line 1: 2 cells; without a header a row holds "
       "element number, diameter, length, frequency, or "
       "diameter, length, frequency"},
      {"an open quote", "6,\"500,280", "line 1: a quote that is not closed"},
      {"a sweep without a reader", "6 500 rod1.s1p",
       "line 1, frequency: \"rod1.s1p\" names a sweep, and this elemfit reads "
       "no sweep files"},
      {"binary in a message", std::string("6 500 \x01\xff\0x", 10),
       "line 1, frequency: \"???x\" is not a number"},
      {"nothing", "\r\n \r\n", "the file holds no rows"},
      {"a header alone", "d l f\n", "the file holds a header and no rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    import_table t;
    // EXPECT, not ASSERT, so every case is checked even after one fails; t is fresh each time.
    EXPECT_EQ(import_rows(c.text, "", {}, t), c.why);
  }
}

// Sweep files named in the frequency column are read through the resonance_reader, relative to the
// folder unless absolute.
TEST(Import, SweepGivesTheFrequencyRoundedWithANote) {
  std::vector<std::string> asked;
  // Paths containing "bad" fail with a reason; others get 146.25 MHz if they contain "two", else
  // 144.2345 MHz, and one warning each.
  const resonance_reader sweep = [&](const std::string& path,
                                     sweep_resonance& r) -> std::string {
    asked.push_back(path);
    if (path.find("bad") != std::string::npos) return "no option line";
    r.mhz = path.find("two") != std::string::npos ? 146.25 : 144.2345;
    r.warnings = {"the step is 0.05 MHz, coarser than 0.01 MHz"};
    return {};
  };
  import_table t;
  // The folder "rows/" is put before the relative name rod1.S1P; /abs/two.s2p is passed unchanged,
  // as the paths recorded in asked show.
  ASSERT_EQ(import_rows("d;l;f\n6;500;rod1.S1P\n6;490;/abs/two.s2p\n", "rows/",
                        sweep, t),
            "");
  EXPECT_EQ(asked, (std::vector<std::string>{"rows/rod1.S1P", "/abs/two.s2p"}));
  // 144.2345 MHz is written as 144.235, while 146.25 fits three decimals and is written as
  // 146.250.
  EXPECT_EQ(import_file(t), dat({" 1     6.000   500.000   144.235",
                                 " 2     6.000   490.000   146.250"}));
  // For each row, the sweep's warnings come before the resonance note; the note says "rounded to"
  // only where rounding happened.
  EXPECT_EQ(t.notes,
            (std::vector<std::string>{
                "line 2, frequency: rod1.S1P: the step is 0.05 MHz, coarser "
                "than 0.01 MHz",
                "line 2, frequency: rod1.S1P: resonance 144.2345 MHz, rounded "
                "to 144.235 MHz",
                "line 3, frequency: /abs/two.s2p: the step is 0.05 MHz, "
                "coarser than 0.01 MHz",
                "line 3, frequency: /abs/two.s2p: resonance 146.250 MHz"}));
  // A sweep's refusal is the reader's reason after the line, the column and the name as written in
  // the cell; the first row, a plain frequency, passes.
  EXPECT_EQ(import_rows("6 500 280\n6 500 bad.s1p\n", "", sweep, t),
            "line 2, frequency: bad.s1p: no option line");
  // The escape byte in the cell's file name shows as "?" in the refusal.
  EXPECT_EQ(import_rows("6 500 280\n6 500 bad\x1b[2J.s1p\n", "", sweep, t),
            "line 2, frequency: bad?[2J.s1p: no option line");
}

struct ran {
  int status;
  std::string out, err;
};

// Runs the file command with an empty resonance_reader and returns its status with everything it
// printed on standard output and standard error.
ran run_import(const std::string& path, bool replace) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = import_rows_file(path, replace, {});
  std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

TEST(Import, WritesOnlyWhatItMayAndKeepsTheOldTable) {
  scratch_dir dir;
  std::filesystem::create_directory("sheet");
  // The rows lie in a subdirectory and use decimal commas with a kHz column: 294606,4 kHz =
  // 294.6064 MHz, rounded to 294.606.
  scratch_dir::write("sheet/rows.csv", "d;l;f [kHz]\n6;480,5;294606,4\n");
  const std::string table = dat({" 1     6.000   480.500   294.606"});
  // The listing is a heading, the records, the " 0" terminator and the notes, each line ending in
  // LF rather than CR LF.
  const std::string listing =
      " n  diameter    length frequency\n"
      "          mm        mm       MHz\n"
      " 1     6.000   480.500   294.606\n"
      " 0\n"
      "line 2, frequency: 294606,4 kHz = 294.6064 MHz, rounded to 294.606 "
      "MHz\n";

  ran r = run_import("sheet/rows.csv", false);
  EXPECT_EQ(r.status, 0) << r.err;
  // A successful write prints the listing, then the count of elements written.
  EXPECT_EQ(r.out, listing + "ELEMENT.DAT written: 1 element\n");
  EXPECT_EQ(scratch_dir::read("ELEMENT.DAT"), table);

  // The same table again: nothing to do.
  r = run_import("sheet/rows.csv", false);
  EXPECT_EQ(r.status, 0) << r.err;
  // An identical ELEMENT.DAT is reported and left alone, still with status 0.
  EXPECT_EQ(r.out,
            listing +
                "ELEMENT.DAT already holds this table (1 element); left as it "
                "is\n");

  // Another table is kept unless replacing was asked for, and then saved
  // as ELEMENT.BAK.
  const std::string other = dat({" 1     8.000   480.500   294.606"});
  scratch_dir::write("ELEMENT.DAT", other);
  r = run_import("sheet/rows.csv", false);
  // A different existing table without replace gives status 2, prints no listing, and leaves the
  // file as it was.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "elemfit: --import: ELEMENT.DAT is there and holds another table; "
            "nothing written (--replace replaces it and keeps it as "
            "ELEMENT.BAK)\n");
  EXPECT_EQ(scratch_dir::read("ELEMENT.DAT"), other);
  EXPECT_FALSE(std::filesystem::exists("ELEMENT.BAK"));

  // With replace, the old bytes move to ELEMENT.BAK and the new table is written.
  r = run_import("sheet/rows.csv", true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, listing +
                       "ELEMENT.DAT written: 1 element; the old one kept as "
                       "ELEMENT.BAK\n");
  EXPECT_EQ(scratch_dir::read("ELEMENT.DAT"), table);
  EXPECT_EQ(scratch_dir::read("ELEMENT.BAK"), other);

  // Refused rows write nothing, whatever was asked.
  std::filesystem::remove("ELEMENT.DAT");
  scratch_dir::write("bad.csv", "d;l;f\n6;480,5;0\n");
  // Replace is asked for, but the zero frequency is refused first: status 2, with the rows file's
  // name before the line.
  r = run_import("bad.csv", true);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "elemfit: --import: bad.csv line 2, frequency: \"0\" is zero; "
            "nothing written\n");
  EXPECT_FALSE(std::filesystem::exists("ELEMENT.DAT"));

  r = run_import("missing.csv", false);
  // An unreadable rows file gives status 1, unlike refused rows or an existing table, which give
  // 2.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "elemfit: --import: missing.csv: no such file\n");

  // A directory in ELEMENT.DAT's place is never replaced.
  std::filesystem::create_directory("ELEMENT.DAT");
  r = run_import("sheet/rows.csv", true);
  // Even with replace, a directory named ELEMENT.DAT gives status 1 and is left in place.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::filesystem::is_directory("ELEMENT.DAT"));
}

// import_command writes ELEMENT.DAT into the current directory from a path relative to it.
TEST(Import, CommandTakesTheDirectory) {
  scratch_dir dir;
  scratch_dir::write("rows.txt", "6 480.5 294.606\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(import_command("rows.txt", false), 0);
  // Standard output is only drained here; the written file is what gets checked.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(scratch_dir::read("ELEMENT.DAT"),
            dat({" 1     6.000   480.500   294.606"}));
}

}  // namespace
