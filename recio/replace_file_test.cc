// What replace_file replaces and what it leaves alone, on POSIX.
#include "recio/replace_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/scratch_dir.h"

namespace {

// Saves "new" as name; returns what replace_file returned, and in wrote
// whether the writer was called at all.
std::string save(const char* name, bool& wrote) {
  wrote = false;
  return replace_file(name, [&](FILE* fp) {
    wrote = true;
    std::fputs("new", fp);
    return std::string();
  });
}

// The names in the working directory, one string.
std::string names() {
  std::string s;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    s += e.path().filename().string() + " ";
  }
  return s;
}

mode_t mode_of(const char* name) {
  struct stat st;
  return ::stat(name, &st) == 0 ? st.st_mode : 0;
}

// Anything but a regular file, or the file a standard stream goes to, is
// left as it is, without the writer being called and without blocking (a
// FIFO is never opened); the reason names what it is.
TEST(ReplaceFile, ReplacesOnlyARegularFileThatIsNoStandardStream) {
  struct {
    const char* what;
    void (*lay_out)();
    const char* reason;  // the refusal, or its end
    mode_t kind;         // what P stays
  } cases[] = {
      // The null device, made here where root may: were it replaced, the
      // system's own would be safe. Others link to the system's, which
      // they could not replace anyway.
      {"a link to the null device",
       [] {
         if (::mknod("null", S_IFCHR | 0666, makedev(1, 3)) == 0) {
           ::symlink("null", "P");
         } else {
           ::symlink("/dev/null", "P");
         }
       },
       "a character device, not a regular file", S_IFCHR},
      {"a FIFO", [] { ::mkfifo("P", 0666); },
       "cannot replace P: a FIFO, not a regular file", S_IFIFO},
      {"a link to a FIFO",
       [] {
         ::mkfifo("pipe", 0666);
         ::symlink("pipe", "P");
       },
       "cannot replace pipe: a FIFO, not a regular file", S_IFIFO},
      {"a socket",
       [] {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         std::strcpy(a.sun_path, "P");
         ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
         ::close(s);
       },
       "cannot replace P: a socket, not a regular file", S_IFSOCK},
      {"a directory", [] { std::filesystem::create_directory("P"); },
       "cannot replace P: Is a directory", S_IFDIR},
      {"standard input's file",
       [] {
         scratch_dir::write("P", "old");
         const int fd = ::open("P", O_RDONLY);
         ::dup2(fd, 0);
         ::close(fd);
       },
       "cannot replace P: it is standard input", S_IFREG},
      {"a hard link to standard input's file",
       [] {
         scratch_dir::write("in.log", "old");
         ::link("in.log", "P");
         const int fd = ::open("in.log", O_RDONLY);
         ::dup2(fd, 0);
         ::close(fd);
       },
       "cannot replace P: it is standard input", S_IFREG},
  };
  const int saved_input = ::dup(0);
  for (const auto& c : cases) {
    scratch_dir dir;
    c.lay_out();
    const std::string before = names();
    bool wrote = true;
    const std::string got = save("P", wrote);
    const std::string rule = replace_refusal("P");
    ::dup2(saved_input, 0);
    EXPECT_TRUE(got.ends_with(c.reason)) << c.what << ": " << got;
    EXPECT_EQ(rule, got) << c.what;
    EXPECT_FALSE(wrote) << c.what;
    EXPECT_EQ(mode_of("P") & S_IFMT, c.kind) << c.what;
    EXPECT_EQ(names(), before) << c.what;
    if (c.kind == S_IFREG) {
      EXPECT_EQ(scratch_dir::read("P"), "old") << c.what;
    }
  }
  ::close(saved_input);
}

// A new file gets the mode of any new file; a replaced one keeps its
// permission bits (and its group, where it may be set), through a link too.
TEST(ReplaceFile, KeepsTheOldFilesModeAndGroup) {
  const mode_t mask = ::umask(022);
  {
    scratch_dir dir;
    bool wrote = false;
    EXPECT_EQ(save("P", wrote), "");
    EXPECT_EQ(mode_of("P") & 07777, 0644u);
    EXPECT_EQ(replace_refusal("P"), "");
  }
  for (mode_t old : {0600, 0640, 0664, 0700}) {
    scratch_dir dir;
    scratch_dir::write("pic", "old");
    ::chmod("pic", old);
    ::symlink("pic", "P");
    // Root may give the file any group; others only one of their own.
    const bool group_set = ::chown("pic", static_cast<uid_t>(-1), 65534) == 0;
    bool wrote = false;
    EXPECT_EQ(save("P", wrote), "") << old;
    EXPECT_EQ(scratch_dir::read("pic"), "new") << old;
    EXPECT_EQ(mode_of("pic") & 07777, old) << old;
    struct stat st;
    ASSERT_EQ(::lstat("P", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << old;
    if (group_set) {
      ASSERT_EQ(::stat("pic", &st), 0);
      EXPECT_EQ(st.st_gid, 65534u) << old;
    }
  }
  ::umask(mask);
}

}  // namespace
