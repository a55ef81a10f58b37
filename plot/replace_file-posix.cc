#include "plot/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plot/temp_write.h"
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
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = target;
  }
}

}  // namespace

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
  std::string target;
  if (!follow_links(name, target)) return os_error("cannot follow", name);
  // A file that may not be written keeps what it holds, as FIT.DAT does.
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 &&
      errno != ENOENT) {
    return os_error("cannot write", target);
  }
  // From here until the new file is in place or the temporary file gone
  // again, a signal that ends the run waits. Declared before the temporary
  // file, the hold ends after its removal.
  signal_hold hold;
  temp_file tmp;
  if (std::snprintf(tmp.path, sizeof tmp.path, "%s.XXXXXX", target.c_str()) >=
      int(sizeof tmp.path)) {
    tmp.kept = true;
    return "file name too long";
  }
  const int fd = mkstemp(tmp.path);
  if (fd < 0) {
    tmp.kept = true;  // nothing was created
    return os_error("cannot create", tmp.path);
  }
  // mkstemp makes the file private; give it the mode of a new file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  FILE* fp = fdopen(fd, "wb");
  if (!fp) {
    const int err = errno;
    close(fd);
    errno = err;
    return os_error("cannot write", tmp.path);
  }
  const std::string failed = temp_write(
      fp, tmp.path, write, []() -> const char* { return std::strerror(errno); });
  if (!failed.empty()) return failed;
  if (std::rename(tmp.path, target.c_str()) != 0) {
    return os_error("cannot replace", target);
  }
  tmp.kept = true;
  return {};
}
