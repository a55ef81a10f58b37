/*
 * Tests parse_options against a table holding each value kind and against elemfit_options itself.
 * read puts a program name in front of the arguments, parses them the way main receives them, and
 * flattens the result into one string. That string lists the options in the order given, with "="
 * before the first value and "," between later ones, or it is "refused: " and the reason. Every
 * call also checks that a refused line leaves nothing given, so a caller can never act on part of
 * a refused line.
 */
#include "fit/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// elemfit's options and, to show the grammar's other kinds, options of the
// kinds the table is made to take.
constexpr option_spec kinds[] = {
    {option_id::help, "--help", option_values::none},
    {option_id::cut, "--cut", option_values::rest},
    {option_id::version, "--one", option_values::one},
    {option_id::version, "--some", option_values::some},
    {option_id::version, "--needs-one", option_values::none, "--one"},
    {option_id::version, "--needs-either", option_values::none, "--one",
     "--some"},
};

// The options given, as "name=value,value name", or "refused: why".
std::string read(std::span<const option_spec> table,
                 std::vector<const char*> args) {
  // argv[0] is the program name, as in main; the empty case reading "" shows that it is never
  // taken for an option.
  args.insert(args.begin(), "elemfit");
  std::vector<char*> argv;
  // parse_options takes main's char**, so each literal is cast to fit that signature.
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  const parsed_options p =
      parse_options(table, static_cast<int>(argv.size()), argv.data());
  // A refusal and given options never come together: this expectation runs for every case in every
  // test that calls read.
  if (!p.refused.empty()) {
    EXPECT_TRUE(p.given().empty());
    return "refused: " + p.refused;
  }
  std::string s;
  for (const given_option& g : p.given()) {
    if (!s.empty()) s += ' ';
    s += g.spec->name;
    for (std::size_t i = 0; i < g.values.size(); ++i) {
      // For example, --cut followed by 145 and 6 becomes "--cut=145,6", while an option without
      // values is written as its bare name.
      s += i == 0 ? '=' : ',';
      s += g.values[i];
    }
  }
  return s;
}

// Each row is an argument list and the one string read must return for it. The rows cover unknown
// words, repeated options, an option after the values of a rest option, values that look like
// words, and companion requirements met in either order.
TEST(Options, ReadsOrRefusesTheWholeLine) {
  struct {
    std::vector<const char*> args;
    std::string read;
  } cases[] = {
      {{}, ""},
      {{"--help"}, "--help"},
      {{"--cut"}, "--cut"},
      {{"--cut", "145", "6", "146", "-6"}, "--cut=145,6,146,-6"},
      {{"--help", "--cut", "145", "6"}, "--help --cut=145,6"},
      {{"--bogus"}, "refused: '--bogus' is not an option"},
      {{"--cutt", "145", "6"}, "refused: '--cutt' is not an option"},
      {{"--help", "--bogus"}, "refused: '--bogus' is not an option"},
      {{"-"}, "refused: '-' is not an option"},
      {{""}, "refused: '' is not an option"},
      {{"-h"}, "refused: '-h' is not an option"},
      {{"--"}, "refused: '--' is not an option"},
      {{"--help=1"}, "refused: '--help=1' is not an option"},
      {{"--help", "x"}, "refused: 'x' is not an option"},
      {{"ELEMENT.DAT"}, "refused: 'ELEMENT.DAT' is not an option"},
      {{"--help", "--help"}, "refused: --help is given twice"},
      {{"--cut", "145", "6", "--cut", "146", "6"},
       "refused: --cut is given twice"},
      {{"--cut", "145", "6", "--help"},
       "refused: --help after the values of --cut"},
      {{"--cut", "145", "--bogus"}, "refused: '--bogus' is not an option"},
      // A value is the next argument whatever it holds, but never an option.
      {{"--one", "-"}, "--one=-"},
      {{"--one", ""}, "--one="},
      {{"--one"}, "refused: --one needs a value"},
      {{"--one", "--help"}, "refused: --one needs a value"},
      {{"--one", "a", "b"}, "refused: 'b' is not an option"},
      {{"--some", "a", "b", "--one", "c"}, "--some=a,b --one=c"},
      {{"--some", "--one", "c"}, "refused: --some needs a value"},
      {{"--needs-one", "--one", "a"}, "--needs-one --one=a"},
      {{"--one", "a", "--needs-one"}, "--one=a --needs-one"},
      {{"--needs-one"}, "refused: --needs-one needs --one"},
      {{"--needs-one", "--help"}, "refused: --needs-one needs --one"},
      {{"--needs-either", "--some", "a"}, "--needs-either --some=a"},
      {{"--one", "a", "--needs-either"}, "--one=a --needs-either"},
      {{"--needs-either", "--help"},
       "refused: --needs-either needs --one or --some"},
  };
  for (const auto& c : cases) {
    std::string line;
    // Each argument is quoted in the failure message, so an empty argument shows as '' and a
    // failing row can be told apart from its neighbours.
    for (const char* a : c.args) line += std::string(" '") + a + "'";
    EXPECT_EQ(read(kinds, c.args), c.read) << line;
  }
}

TEST(Options, ElemfitKnowsItsDocumentedOptions) {
  EXPECT_EQ(read(elemfit_options, {"--version", "--help"}), "--version --help");
  EXPECT_EQ(read(elemfit_options, {"--cut", "1", "2"}), "--cut=1,2");
  // --one exists only in the kinds table above, so elemfit's own table refuses it.
  EXPECT_EQ(read(elemfit_options, {"--one", "a"}),
            "refused: '--one' is not an option");
}

TEST(Options, ImportAndResonanceTakeTheirCompanions) {
  struct {
    std::vector<const char*> args;
    std::string read;
  } cases[] = {
      {{"--import", "rows.csv", "--replace"}, "--import=rows.csv --replace"},
      {{"--replace"}, "refused: --replace needs --import"},
      {{"--replace", "--resonance", "a.s1p"},
       "refused: --replace needs --import"},
      {{"--resonance", "a.s1p", "b.s2p", "--method", "dip"},
       "--resonance=a.s1p,b.s2p --method=dip"},
      {{"--method", "s21", "--import", "rows.csv"},
       "--method=s21 --import=rows.csv"},
      {{"--method", "dip"}, "refused: --method needs --resonance or --import"},
      {{"--import", "a", "b"}, "refused: 'b' is not an option"},
      {{"--resonance"}, "refused: --resonance needs a value"},
  };
  // --replace needs --import, and --method needs either --resonance or --import; a companion given
  // after the option still counts.
  for (const auto& c : cases) EXPECT_EQ(read(elemfit_options, c.args), c.read);
}

}  // namespace
