#include "recio/units.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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
  scratch_dir::write("IN.DAT",
                     "a\r\nb\n\x1a"
                     "c\n");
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

// A record for a file that a standard stream goes to would land among the
// console's own bytes: IO-09 before a byte is written, the stream's file
// untouched. Each row puts a file on one descriptor of the process and
// reaches it again by a hard link or by the link /dev/stdin, /dev/stdout or
// /dev/stderr. The null device is the exception: nothing in it can be
// damaged, so a link to it takes records while a stream goes there too.
TEST(Units, TheConsolesOwnFileTakesNoRecord) {
  scratch_dir dir;
  const struct {
    int fd;
    bool hard_link;
    const char* stream_file;
    const char* prefix;  // "" for records written without a diagnostic
  } cases[] = {
      {0, true, "CONSOLE.LOG",
       "*ERR* IO-09 UNIT.DAT: the file is this run's own standard input\r\n"},
      {1, true, "CONSOLE.LOG",
       "*ERR* IO-09 UNIT.DAT: the file is this run's own standard output\r\n"},
      {2, false, "CONSOLE.LOG",
       "*ERR* IO-09 UNIT.DAT: the file is this run's own standard error\r\n"},
      {1, false, "CONSOLE.LOG",
       "*ERR* IO-09 UNIT.DAT: the file is this run's own standard output\r\n"},
      {0, false, "/dev/null", ""},
  };
  static const char* const dev[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
  const std::string old = "console lines\r\n";
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.fd) + " " + c.stream_file +
                             (c.hard_link ? " hard link" : " /dev link");
    std::filesystem::remove("UNIT.DAT");
    scratch_dir::write("CONSOLE.LOG", old);
    if (c.hard_link) {
      std::filesystem::create_hard_link(c.stream_file, "UNIT.DAT");
    } else {
      std::filesystem::create_symlink(dev[c.fd], "UNIT.DAT");
    }
    console_capture con;
    // The descriptor is given back before anything is checked, so that a
    // failure is reported on the real stream.
    const int saved = ::dup(c.fd);
    const int file = ::open(c.stream_file, O_RDWR);
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    ::dup2(file, c.fd);
    ::close(file);
    const int status = stop_status([] {
      open_unit(5, "UNIT.DAT");
      write_unformatted(5, "abc", 3);
      write_record(5, "record");
      close_unit(5);
    });
    ::dup2(saved, c.fd);
    ::close(saved);
    close_all_units();
    const std::string prefix = c.prefix;
    EXPECT_EQ(status, prefix.empty() ? -1 : exit_fatal) << what;
    EXPECT_EQ(con.out().substr(0, prefix.size()), prefix) << what;
    EXPECT_EQ(scratch_dir::read("CONSOLE.LOG"), old) << what;
  }
}

}  // namespace
