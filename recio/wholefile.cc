/*
 * Opens name read-only, refuses a file that is not regular, and reads it in pieces of up to 4096
 * bytes until end of file or until more than limit bytes are held.
 */
#include "recio/wholefile.h"

#include <algorithm>
#include <cerrno>

#include "recio/sysfile.h"

whole_file read_whole_file(const char* name, std::size_t limit,
                           std::string& bytes, std::string& why) {
  sys_file f;
  sys_error err = 0;
  if (!sys_open_read(name, f, err)) {
    if (sys_no_such_file(err)) return whole_file::missing;
    why = sys_error_text(err);
    return whole_file::failed;
  }
  if (!f.regular) {
    sys_close(f);
    why = "not a regular file";
    return whole_file::failed;
  }
  bytes.clear();
  char buf[4096];
  for (;;) {
    // Size is at most limit here, so nothing wraps. With limit 10 the first read asks for 11
    // bytes, and a longer file stops at 11.
    const std::size_t want = std::min(sizeof buf, limit + 1 - bytes.size());
    const ssize_t n = sys_read(f, buf, want, err);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      sys_close(f);
      why = sys_error_text(err);
      return whole_file::failed;
    }
    bytes.append(buf, std::size_t(n));
    if (n == 0 || bytes.size() > limit) break;
  }
  sys_close(f);
  return whole_file::read;
}
