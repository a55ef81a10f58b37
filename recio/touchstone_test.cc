/*
 * Checks the Touchstone reader against inline file texts. Each accepted text is parsed and
 * compared on reference impedance, frequencies in Hz, the first S11 (and S21 for two-port names)
 * and the line number of each record. Each refused text must throw touchstone_error with exactly
 * the expected message, file name and line included. Further tests cover the port count taken from
 * a file name's extension and reading from disk under a size cap. touchstone_ports_of on a case's
 * name picks the one-port or two-port checks, so a good case's name and its s21_first must agree.
 */
#include "recio/touchstone.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "tests/scratch_dir.h"

namespace {

using cplx = std::complex<double>;

// One accepted file and what parsing it must yield; only the first record's parameters are
// compared, so later records only need to parse.
struct good_case {
  const char* label;
  const char* name;
  // The whole file contents, passed as the text argument of touchstone_parse.
  std::string text;
  double reference;
  // Every expected frequency after unit scaling; its size also fixes how many s11 values and line
  // numbers are expected.
  std::vector<double> hz;
  cplx s11_first;
  // Left as {} for one-port names, where the test checks that s21 is empty instead.
  cplx s21_first;  // two-port cases only
};

// Worked example for "defaults": the unit is GHz, so 1 becomes 1e9, and MA 0.5 at 90 degrees is
// 0.5·(cos 90° + i sin 90°) = (0, 0.5). For "y v1", a normalised y = 2 gives S = (1 − y)/(1 + y) =
// −1/3.
const good_case good_cases[] = {
    // Every option omitted: GHz, S, MA, R 50.
    {"defaults",
     "a.s1p",
     "#\n1 0.5 90\n2 0.25 -90\n",
     50,
     {1e9, 2e9},
     {0, 0.5},
     {}},
    {"hz ri",
     "a.s1p",
     "# Hz S RI R 50\n100 0.1 -0.2\n200 0 0\n",
     50,
     {100, 200},
     {0.1, -0.2},
     {}},
    // Reordered and in lower case; 20 log10(0.5) = -6.0206 dB.
    {"reordered db",
     "a.S1P",
     "# r 75 db s khz\n100 -6.020599913279624 180\n",
     75,
     {1e5},
     {-0.5, 0},
     {}},
    {"comments crlf blanks",
     "a.s1p",
     "! a VNA's header\r\n\r\n# MHz S RI R 50 ! trailing\r\n145 0.5 0 ! "
     "here\r\n",
     50,
     {145e6},
     {0.5, 0},
     {}},
    // Version 1 Z and Y are normalised to R: z = 2 is 100 ohms, S = 1/3.
    {"z v1",
     "a.s1p",
     "# MHz Z RI R 50\n145 2 0\n",
     50,
     {145e6},
     {1.0 / 3, 0},
     {}},
    {"y v1",
     "a.s1p",
     "# MHz Y RI R 50\n145 2 0\n",
     50,
     {145e6},
     {-1.0 / 3, 0},
     {}},
    {"z ma", "a.s1p", "# MHz Z MA R 50\n145 1 90\n", 50, {145e6}, {0, 1}, {}},
    // Version 2.0 Z and Y are in ohms and siemens.
    {"z v2",
     "a.s1p",
     "[Version] 2.0\n# MHz Z RI R 50\n[Number of Ports] 1\n"
     "[Number of Frequencies] 2\n[Network Data]\n145 100 0\n146 50 0\n[End]\n",
     50,
     {145e6, 146e6},
     {1.0 / 3, 0},
     {}},
    {"y v2 reference keyword",
     "a.ts",
     "[Version] 2.0\n# MHz Y RI\n[Number of Ports] 1\n[Reference] 75\n"
     "[Number of Frequencies] 1\n[Network Data]\n145 0.02 0\n[End]\n",
     75,
     {145e6},
     {-0.2, 0},
     {}},
    {"information block",
     "a.s1p",
     "[Version] 2.0\n# GHz S RI\n[Number of Ports] 1\n"
     "[Begin Information]\n[Anything] 1 2\n[End Information]\n"
     "[Number of Frequencies] 1\n[Network Data]\n0.145 0.5 0\n[End]\nafter\n",
     50,
     {145e6},
     {0.5, 0},
     {}},
    // Two ports, version 1: 11 21 12 22, here over two lines.
    {"s2p continuation",
     "a.s2p",
     "# MHz S RI\n1 0.1 0 0.2 0\n 0.3 0 0.4 0\n",
     50,
     {1e6},
     {0.1, 0},
     {0.2, 0}},
    // Noise parameters after the network data end it.
    {"s2p noise",
     "a.s2p",
     "# MHz S RI\n1 0.1 0 0.2 0 0.3 0 0.4 0\n2 0.1 0 0.2 0 0.3 0 0.4 0\n"
     "1 1.5 0.3 20 0.4\n2 1.6 0.3 20 0.4\n",
     50,
     {1e6, 2e6},
     {0.1, 0},
     {0.2, 0}},
    {"s2p v2 12_21",
     "a.s2p",
     "[Version] 2.0\n# MHz S RI\n[Number of Ports] 2\n[Two-Port Data Order] "
     "12_21\n"
     "[Reference] 50\n 50\n[Number of Frequencies] 1\n[Network Data]\n"
     "1 0.1 0 0.3 0 0.2 0 0.4 0\n[End]\n",
     50,
     {1e6},
     {0.1, 0},
     {0.2, 0}},
    // A 50-ohm series element: Y = [1 -1; -1 1] normalised, S11 = 1/3, S21 =
    // 2/3.
    {"s2p y series",
     "a.s2p",
     "# MHz Y RI\n1 1 0 -1 0 -1 0 1 0\n",
     50,
     {1e6},
     {1.0 / 3, 0},
     {2.0 / 3, 0}},
    {"s2p z shunt",
     "a.s2p",
     "# MHz Z RI\n1 1 0 1 0 1 0 1 0\n",
     50,
     {1e6},
     {-1.0 / 3, 0},
     {2.0 / 3, 0}},
};

// Found by argument-dependent lookup, so failure messages show the case label rather than the
// struct's raw bytes.
void PrintTo(const good_case& c, std::ostream* os) { *os << c.label; }

class TouchstoneGood : public testing::TestWithParam<good_case> {};

// Each case is compared field by field so that a failure names the value that differs.
TEST_P(TouchstoneGood, Parses) {
  const good_case& c = GetParam();
  const touchstone_sweep s = touchstone_parse(c.name, c.text);
  // Compared exactly: the expected impedances are whole numbers that a double holds without
  // rounding.
  EXPECT_EQ(s.reference, c.reference);
  EXPECT_EQ(s.hz, c.hz);
  // ASSERT rather than EXPECT, so that s11[0] below is never read when the count is wrong,
  // including when it is empty.
  ASSERT_EQ(s.s11.size(), c.hz.size());
  EXPECT_NEAR(s.s11[0].real(), c.s11_first.real(), 1e-12);
  EXPECT_NEAR(s.s11[0].imag(), c.s11_first.imag(), 1e-12);
  // One source line number per record, whatever the number of lines a record spans.
  EXPECT_EQ(s.line.size(), c.hz.size());
  // The branch follows the file name, not the parsed data: "a.ts" gives 0 here, so that version
  // 2.0 case is checked as one-port and must declare one port.
  if (touchstone_ports_of(c.name) == 2) {
    EXPECT_EQ(s.ports, 2);
    ASSERT_EQ(s.s21.size(), c.hz.size());
    EXPECT_NEAR(s.s21[0].real(), c.s21_first.real(), 1e-12);
    EXPECT_NEAR(s.s21[0].imag(), c.s21_first.imag(), 1e-12);
  } else {
    EXPECT_EQ(s.ports, 1);
    EXPECT_TRUE(s.s21.empty());
  }
}

// Labels become test names; characters other than letters and digits are replaced, so "hz ri"
// becomes "hz_ri".
INSTANTIATE_TEST_SUITE_P(Cases, TouchstoneGood, testing::ValuesIn(good_cases),
                         [](const auto& info) {
                           std::string n = info.param.label;
                           // The cast to unsigned char keeps std::isalnum defined for bytes above
                           // 127.
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return n;
                         });

TEST(Touchstone, DataLinesAreNumbered) {
  const auto s = touchstone_parse(
      "a.s2p", "! x\n# MHz S RI\n1 0 0 0 0\n0 0 0 0\n\n2 0 0 0 0 0 0 0 0\n");
  EXPECT_EQ(s.line, (std::vector<long>{3, 6}));
}

// One refused text and the complete message it must raise.
struct bad_case {
  const char* name;
  std::string text;
  const char* message;  // what() in full
};

// Messages without "line n" report whole-file faults found only at the end: no data, a frequency
// count that disagrees, or a missing [End].
const bad_case bad_cases[] = {
    {"a.s1p", "", "a.s1p: empty: no option line and no data"},
    {"a.s1p", "! only a comment\n# MHz\n", "a.s1p: no data"},
    {"a.s1p", "1 0.5 0\n",
     "a.s1p: line 1: data before the option line (# ...)"},
    {"a.s1p", "# MHz S RI\n1 0,5 0\n",
     "a.s1p: line 2: the value '0,5' is not a number"},
    {"a.s1p", "# MHz S RI\n1x 0 0\n",
     "a.s1p: line 2: the frequency '1x' is not a number"},
    {"a.s1p", "# MHz S RI\n1 inf 0\n",
     "a.s1p: line 2: the value 'inf' is not a finite number"},
    {"a.s1p", "# MHz S RI\n1 1e999 0\n",
     "a.s1p: line 2: the value '1e999' is out of range"},
    {"a.s1p", "# MHz S RI\n1 0 0\n! c\n1 0 0\n",
     "a.s1p: line 4: the frequency is not above the one before (line 2)"},
    {"a.s1p", "# MHz S RI\n2 0 0\n1 0 0\n",
     "a.s1p: line 3: the frequency is not above the one before (line 2)"},
    // z = -1 is S = -2 / 0.
    {"a.s1p", "# MHz Z RI\n1 0.5 0\n2 -1 0\n",
     "a.s1p: line 3: these values give no finite S (a singular network)"},
    {"a.s1p", "# MHz S DB\n1 1e308 0\n",
     "a.s1p: line 2: these values give no finite S (a singular network)"},
    {"a.s1p", "# MHz S RI\n-1 0 0\n",
     "a.s1p: line 2: the frequency is negative or out of range"},
    {"a.s1p", "# MHz S RI\n1 0 0 0 0 0 0 0 0\n",
     "a.s1p: line 2: 9 values where a 1-port record has 3 (the frequency and "
     "one pair)"},
    {"a.s2p", "# MHz S RI\n1 0 0\n2 0 0\n",
     "a.s2p: line 3: 3 values on a continuation line: the record begun on line "
     "2 has 9 in all"},
    {"a.s2p", "# MHz S RI\n1 0 0 0 0\n",
     "a.s2p: line 2: the record starting here is incomplete (5 of 9 values)"},
    {"a.s3p", "# MHz S RI\n1 0 0\n",
     "a.s3p: line 2: a 3-port file: only .s1p and .s2p are read"},
    {"a.txt", "# MHz S RI\n1 0 0\n",
     "a.txt: line 2: no port count: a version 1 file must be named .s1p or "
     ".s2p"},
    {"a.s1p", std::string("# MHz\0 S\n", 9),
     "a.s1p: line 1: the byte 0x00 is no text: not a Touchstone file"},
    {"a.s1p", "# MHz S RI\n1 \xc2\xb5 0\n",
     "a.s1p: line 2: the byte 0xc2 outside a comment: not a Touchstone file"},
    {"a.s1p", "# MHz S RI\n1 0 0\n" + std::string(5000, '7') + "\n",
     "a.s1p: line 3: longer than 4096 bytes: no Touchstone line is that long"},
    {"a.s1p", "# MHz S RI Q\n",
     "a.s1p: line 1: 'Q' on the option line is no unit (Hz, kHz, MHz, GHz), "
     "parameter (S, Y, Z), format (RI, MA, DB) or R n"},
    {"a.s1p", "# MHz H RI\n",
     "a.s1p: line 1: H-parameters are not read (only S, Y and Z)"},
    {"a.s1p", "# MHz GHz\n",
     "a.s1p: line 1: the option line gives the frequency unit twice"},
    {"a.s1p", "# MHz R\n",
     "a.s1p: line 1: the option line's R needs an impedance"},
    {"a.s1p", "# MHz R 0\n",
     "a.s1p: line 1: a reference impedance must be above zero"},
    {"a.s1p", "# MHz\n# GHz\n", "a.s1p: line 2: a second option line"},
    {"a.s1p", "# MHz\n[Number of Ports] 1\n",
     "a.s1p: line 2: [number of ports] in a version 1 file ([Version] 2.0 "
     "comes first)"},
    {"a.s1p", "[Version] 3.0\n",
     "a.s1p: line 1: [Version] 3.0: only versions 1, 2.0 and 2.1 are read"},
    {"a.s1p", "[Version] 2.0\n# MHz\n[Number of Ports] 2\n",
     "a.s1p: line 3: [Number of Ports] 2 in a file named for 1 port"},
    {"a.s2p",
     "[Version] 2.0\n# MHz\n[Number of Ports] 2\n[Number of Frequencies] "
     "1\n[Network Data]\n",
     "a.s2p: line 5: a two-port file needs [Two-Port Data Order]"},
    {"a.s1p",
     "[Version] 2.0\n# MHz S RI\n[Number of Ports] 1\n[Number of Frequencies] "
     "2\n"
     "[Network Data]\n1 0 0\n[End]\n",
     "a.s1p: [Number of Frequencies] says 2, the data give 1"},
    {"a.s1p",
     "[Version] 2.0\n# MHz S RI\n[Number of Ports] 1\n[Number of Frequencies] "
     "1\n"
     "[Network Data]\n1 0 0\n",
     "a.s1p: no [End]: the file may be cut short"},
    {"a.s1p", "[Version] 2.0\n# MHz S RI\n[Number of Ports] 1\n1 0 0\n",
     "a.s1p: line 4: data before [Network Data]"},
    {"a.s2p", "[Version] 2.0\n# MHz\n[Number of Ports] 2\n[Reference] 50 75\n",
     "a.s2p: line 4: ports of different reference impedances are not read"},
    {"a.s1p",
     "[Version] 2.0\n# MHz\n[Number of Ports] 1\n[Matrix Format] Lower\n",
     "a.s1p: line 4: [Matrix Format]: only Full is read"},
    {"a.s1p", "[Version] 2.0\n# MHz\n[Mixed-Mode Order] D2,1\n",
     "a.s1p: line 3: [mixed-mode order] is not read here"},
};

// A text that parses is reported with ADD_FAILURE and the loop goes on, so one accepted case does
// not hide failures in the cases after it.
TEST(Touchstone, RefusesNamingFileAndLine) {
  for (const bad_case& c : bad_cases) {
    try {
      touchstone_parse(c.name, c.text);
      // The text is cut to 80 bytes so that the 5000-byte case does not flood the log.
      ADD_FAILURE() << "accepted: " << c.text.substr(0, 80);
    } catch (const touchstone_error& e) {
      // Only touchstone_error is caught, so any other exception type leaves the test and is
      // reported as a failure.
      EXPECT_EQ(std::string(e.what()), c.message) << c.text.substr(0, 80);
    }
  }
}

// Only the last path component counts ("dir.s2p/rod.s4p" gives 4), letter case is ignored, and any
// name not of the form ".s<digit>p" gives 0.
TEST(Touchstone, PortsOfExtension) {
  const struct {
    const char* name;
    int ports;
  } cases[] = {{"rod.s1p", 1}, {"ROD.S2P", 2}, {"dir.s2p/rod.s4p", 4},
               {"rod.s1", 0},  {"rod.sxp", 0}, {"rod", 0},
               {"rod.ts", 0},  {"rod.sp", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(touchstone_ports_of(c.name), c.ports) << c.name;
}

TEST(Touchstone, ReadsFilesAndCapsTheirSize) {
  // The test's files are written and read by relative names, and dir is held until the end of the
  // test.
  scratch_dir dir;
  scratch_dir::write("rod.s1p", "# MHz S RI\n145 0.5 0\n");
  // touchstone_read yields the same sweep as touchstone_parse would on the text just written: one
  // record at 145 MHz.
  EXPECT_EQ(touchstone_read("rod.s1p").hz, std::vector<double>{145e6});
  try {
    touchstone_read("missing.s1p");
    ADD_FAILURE();
  } catch (const touchstone_error& e) {
    // Only the prefix is compared, because the system's reason text inside the parentheses varies
    // between platforms.
    EXPECT_EQ(std::string(e.what()).rfind("missing.s1p: cannot be read (", 0),
              0u);
  }
  // Digits past the size cap are never held in memory.
  scratch_dir::write("huge.s1p",
                     "# MHz S RI\n" + std::string(touchstone_max_bytes, '1'));
  try {
    touchstone_read("huge.s1p");
    ADD_FAILURE();
  } catch (const touchstone_error& e) {
    // The expected message fixes the cap that touchstone_max_bytes must hold at 32 MiB.
    EXPECT_STREQ(e.what(),
                 "huge.s1p: larger than 32 MiB: no sweep is that large");
  }
}

}  // namespace
