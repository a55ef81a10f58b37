#include "recio/sysfile.h"
#include "recio/sysfile-posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "recio/signals-posix.h"

namespace {

int fd_of(const sys_file& f) { return static_cast<int>(f.handle); }

}  // namespace

bool sys_open(const char* name, sys_file& f, sys_error& err, bool input) {
  f = sys_file{};
  struct stat st;
  if (input && ::stat(name, &st) == 0 && S_ISFIFO(st.st_mode)) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      err = static_cast<sys_error>(errno);
      return false;
    }
    f.readonly = true;
    f.handle = fd;
    return true;
  }
  int fd = ::open(name, O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } else if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM ||
                        errno == ETXTBSY)) {
    fd = ::open(name, O_RDONLY | O_CLOEXEC);
    f.readonly = true;
  }
  if (fd < 0) {
    err = static_cast<sys_error>(errno);
    return false;
  }
  f.regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  f.handle = fd;
  return true;
}

ssize_t sys_read(const sys_file& f, char* buf, std::size_t size,
                 sys_error& err) {
  const ssize_t n = ::read(fd_of(f), buf, size);
  if (n < 0) err = static_cast<sys_error>(errno);
  return n;
}

bool sys_write_at(const sys_file& f, int64_t at, const char* data,
                  std::size_t size, std::size_t& written, sys_error& err) {
  written = 0;
  while (written < size) {
    const ssize_t n = ::pwrite(fd_of(f), data + written, size - written,
                               static_cast<off_t>(at + int64_t(written)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = static_cast<sys_error>(n == 0 ? ENOSPC : errno);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

bool sys_cut(const sys_file& f, int64_t length, sys_error& err) {
  if (::ftruncate(fd_of(f), static_cast<off_t>(length)) == 0) return true;
  err = static_cast<sys_error>(errno);
  return false;
}

void sys_close(sys_file& f) {
  if (f.handle >= 0) ::close(fd_of(f));
  f.handle = -1;
}

const char* sys_error_text(sys_error err) {
  return std::strerror(static_cast<int>(err));
}

void sys_hold_signals(const std::function<void()>& change) {
  signal_hold hold;
  change();
}

bool sys_open_read(const char* name, sys_file& f, sys_error& err) {
  f = sys_file{};
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    err = static_cast<sys_error>(errno);
    return false;
  }
  struct stat st;
  f.regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  f.readonly = true;
  f.handle = fd;
  return true;
}

bool sys_no_such_file(sys_error err) { return err == ENOENT; }

int sys_console_file(const sys_file& f) {
  struct stat st;
  if (::fstat(fd_of(f), &st) != 0) return -1;
  struct stat null;
  if (S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 &&
      S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev) {
    return -1;
  }
  return sys_std_stream_of(st);
}

int sys_std_stream_of(const struct stat& st) {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat s;
    if (::fstat(fd, &s) == 0 && s.st_dev == st.st_dev &&
        s.st_ino == st.st_ino) {
      return fd;
    }
  }
  return -1;
}

// flock on a descriptor of the directory itself: the lock belongs to the
// open file description, which stays open (and is not inherited by other
// programs) until the process ends, and goes with it however the process
// ends. A directory that may be written but not read (mode 0300) cannot be
// opened, and flock fails on an O_PATH descriptor: there the lock is taken
// on a file of the program's own, created when missing and left in place.
// Never a link (another user's file could be named), nor a FIFO or device
// that would block the open.
sys_dir_lock sys_lock_directory() {
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {
    fd = ::open(
        sys_lock_file,
        O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
        0666);
  }
  if (fd < 0) return sys_dir_lock::unavailable;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? sys_dir_lock::busy : sys_dir_lock::unavailable;
  }
  return sys_dir_lock::held;
}
