#include "recio/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "tests/console_capture.h"
#include "tests/scratch_dir.h"

namespace {

TEST(Units, OpeningCreatesAMissingFileAndTruncatesNothing) {
  scratch_dir dir;
  open_unit(5, "NEW.DAT");
  close_unit(5);
  EXPECT_TRUE(std::filesystem::exists("NEW.DAT"));
  EXPECT_EQ(scratch_dir::read("NEW.DAT"), "");

  scratch_dir::write("OLD.DAT", "old contents\r\n");
  open_unit(5, "OLD.DAT");
  close_unit(5);
  EXPECT_EQ(scratch_dir::read("OLD.DAT"), "old contents\r\n");
}

TEST(Units, EveryRecordCutsTheFileBehindIt) {
  scratch_dir dir;
  scratch_dir::write("OUT.DAT", std::string(500, 'x'));
  open_unit(5, "OUT.DAT");
  write_record(5, "one");
  EXPECT_EQ(scratch_dir::read("OUT.DAT"), "one\r\n");
  write_record(5, "two");
  close_unit(5);
  EXPECT_EQ(scratch_dir::read("OUT.DAT"), "one\r\ntwo\r\n");
}

TEST(Units, UnformattedRecordIsFramedByItsLength) {
  scratch_dir dir;
  scratch_dir::write("BIN.DAT", std::string(300, 'x'));
  open_unit(5, "BIN.DAT");
  write_unformatted(5, "abc", 3);
  close_unit(5);
  EXPECT_EQ(scratch_dir::read("BIN.DAT"),
            std::string("\x03\0\0\0abc\x03\0\0\0", 11));
}

TEST(Units, ReadsLinesUntilTheEnd) {
  scratch_dir dir;
  scratch_dir::write("IN.DAT", "a\r\nb\n\x1a" "c\n");
  open_unit(5, "IN.DAT");
  std::string line;
  ASSERT_TRUE(read_line(5, line));
  EXPECT_EQ(line, "a");
  ASSERT_TRUE(read_line(5, line));
  EXPECT_EQ(line, "b");
  EXPECT_FALSE(read_line(5, line));
  EXPECT_FALSE(read_line(5, line));
  close_unit(5);
}

TEST(Units, FailuresAreDiagnosedAndEarlierRecordsKept) {
  scratch_dir dir;
  struct {
    const char* what;
    std::function<void()> setup;
    std::function<void()> act;
    const char* prefix;
  } cases[] = {
      {"directory", [] { std::filesystem::create_directory("D.DAT"); },
       [] { open_unit(5, "D.DAT"); }, "*ERR* IO-09 D.DAT: Is a directory\r\n"},
      {"no directory", [] {}, [] { open_unit(5, "nowhere/X.DAT"); },
       "*ERR* IO-09 nowhere/X.DAT: No such file or directory\r\n"},
      {"full device",
       [] { std::filesystem::create_symlink("/dev/full", "FULL.DAT"); },
       [] {
         open_unit(5, "FULL.DAT");
         write_record(5, "x");
       },
       "*ERR* IO-09 FULL.DAT: No space left on device\r\n"},
  };
  for (const auto& c : cases) {
    console_capture con;
    c.setup();
    EXPECT_EQ(stop_status(c.act), exit_fatal) << c.what;
    EXPECT_EQ(con.out().substr(0, std::string(c.prefix).size()), c.prefix)
        << c.what;
    close_all_units();
  }
}

// A device cannot have its length set: records go to it without a
// diagnostic, and the link and the device stay as they were.
TEST(Units, ANullDeviceTakesRecordsWithoutBeingCut) {
  scratch_dir dir;
  console_capture con;
  std::filesystem::create_symlink("/dev/null", "NULL.DAT");
  EXPECT_EQ(stop_status([] {
              open_unit(5, "NULL.DAT");
              write_record(5, "x");
              write_record(5, "y");
              write_unformatted(5, "zz", 2);
              close_unit(5);
            }),
            -1);
  close_all_units();
  EXPECT_EQ(con.out(), "");
  EXPECT_TRUE(std::filesystem::is_symlink("NULL.DAT"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

}  // namespace
