#include "plot/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string os_error(const char* what, const char* name) {
  return std::string(what) + " " + name + ": " + std::strerror(errno);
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
  temp_file tmp;
  if (std::snprintf(tmp.path, sizeof tmp.path, "%s.XXXXXX", name) >=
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
  std::string failed;
  try {
    failed = write(fp);
  } catch (...) {
    std::fclose(fp);
    throw;
  }
  const bool closed = std::fclose(fp) == 0;
  if (!failed.empty()) return std::string("cannot write ") + tmp.path + ": " + failed;
  if (!closed) return os_error("cannot write", tmp.path);
  if (std::rename(tmp.path, name) != 0) return os_error("cannot replace", name);
  tmp.kept = true;
  return {};
}
