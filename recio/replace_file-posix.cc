#include "recio/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "recio/sysfile-posix.h"
#include "recio/temp_write.h"
#include "recio/signals-posix.h"

namespace {

std::string os_error(const char* what, const std::string& name) {
  return std::string(what) + " " + name + ": " + std::strerror(errno);
}

// The file that name leads to through any symbolic links, whether it
// exists or not. False with errno set when a link cannot be read or the
// links go round in a loop.
bool follow_links(const char* name, std::string& path) {
  path = name;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (hops == 40) {
      errno = ELOOP;
      return false;
    }
    std::string target(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1,
                       '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return false;
    if (std::size_t(n) == target.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    target.resize(std::size_t(n));
    // A relative target starts from the link's own directory.
    const std::size_t slash = path.rfind('/');
    if (target.empty() || target[0] != '/') {
      if (slash != std::string::npos)
        target = path.substr(0, slash + 1) + target;
    }
    path = target;
  }
}

// What a name leads to: the path through its links and, when a file is
// there, its status.
struct destination {
  std::string path;
  bool exists = false;
  struct stat st {};
};

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const char* kind_of(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// The rule of replace_refusal; on success d tells where the new file goes
// and what the old one was.
std::string refusal(const char* name, destination& d) {
  if (!follow_links(name, d.path)) return os_error("cannot follow", name);
  // stat, unlike opening, never waits (for a FIFO's other end, a device).
  // It also follows the links of /proc/self/fd, which lead to pipes and
  // sockets that have no path.
  struct stat st;
  if (stat(name, &st) != 0) {
    if (errno == ENOENT) return {};  // the file is made at d.path
    return os_error("cannot follow", name);
  }
  struct stat at;
  const bool named = lstat(d.path.c_str(), &at) == 0 && same_file(at, st);
  const std::string shown = named ? d.path : std::string(name);
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return os_error("cannot replace", shown);
  }
  if (!S_ISREG(st.st_mode)) {
    return "cannot replace " + shown + ": " + kind_of(st.st_mode) +
           ", not a regular file";
  }
  static const char* const streams[] = {"standard input", "standard output",
                                        "standard error"};
  if (const int fd = sys_std_stream_of(st); fd >= 0) {
    return "cannot replace " + shown + ": it is " + streams[fd];
  }
  // A link of /proc/self/fd to a file that has lost its name.
  if (!named) return "cannot replace " + shown + ": the file has no name";
  // A file that may not be written keeps what it holds, as FIT.DAT does.
  if (faccessat(AT_FDCWD, d.path.c_str(), W_OK, AT_EACCESS) != 0) {
    return os_error("cannot write", d.path);
  }
  d.exists = true;
  d.st = st;
  return {};
}

}  // namespace

std::string replace_refusal(const char* name) {
  destination d;
  return refusal(name, d);
}

std::string replace_file(const char* name,
                         const std::function<std::string(FILE*)>& write) {
  // The temporary file goes again on every way out, memory exhaustion
  // included, unless it has become the file.
  struct temp_file {
    char path[4096];
    bool kept = false;
    ~temp_file() {
      if (!kept) unlink(path);
    }
  };
  destination target;
  const std::string refused = refusal(name, target);
  if (!refused.empty()) return refused;
  // From here until the new file is in place or the temporary file gone
  // again, a signal that ends the run waits. Declared before the temporary
  // file, the hold ends after its removal.
  signal_hold hold;
  temp_file tmp;
  if (std::snprintf(tmp.path, sizeof tmp.path, "%s.XXXXXX",
                    target.path.c_str()) >= int(sizeof tmp.path)) {
    tmp.kept = true;
    return "file name too long";
  }
  const int fd = mkstemp(tmp.path);
  if (fd < 0) {
    tmp.kept = true;  // nothing was created
    return os_error("cannot create", tmp.path);
  }
  // mkstemp makes the file private. It takes the old file's permission bits
  // and, where the user may set it, its group; a new file gets the mode of
  // any new file.
  mode_t mode;
  if (target.exists) {
    if (fchown(fd, static_cast<uid_t>(-1), target.st.st_gid) != 0) {
      // Not a member of the old group: the new file keeps the user's.
    }
    mode = target.st.st_mode & 0777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);

  FILE* fp = fdopen(fd, "wb");
  if (!fp) {
    const int err = errno;
    close(fd);
    errno = err;
    return os_error("cannot write", tmp.path);
  }
  const std::string failed =
      temp_write(fp, tmp.path, write,
                 []() -> const char* { return std::strerror(errno); });
  if (!failed.empty()) return failed;
  if (std::rename(tmp.path, target.path.c_str()) != 0) {
    return os_error("cannot replace", target.path);
  }
  tmp.kept = true;
  return {};
}
