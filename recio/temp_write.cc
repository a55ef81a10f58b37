/*
 * Runs a caller's writer on an open temporary file and closes that file on every way out, turning
 * a writer failure or a failed close into one message. save_text writes a whole string through
 * replace_file and reports a failure on the console.
 */
#include "recio/temp_write.h"

#include <cerrno>
#include <cstring>

#include "recio/replace_file.h"
#include "recio/console.h"

std::string temp_write(FILE* fp, const char* path,
                       const std::function<std::string(FILE*)>& write,
                       const char* (*close_reason)()) {
  std::string failed;
  try {
    failed = write(fp);
  } catch (...) {
    // A throwing writer still gets its file closed before the exception passes on.
    std::fclose(fp);
    throw;
  }
  const bool closed = std::fclose(fp) == 0;
  if (!failed.empty())
    return std::string("cannot write ") + path + ": " + failed;
  if (!closed) {
    const char* why = close_reason ? close_reason() : nullptr;
    std::string text = std::string("cannot write ") + path;
    if (why) text += std::string(": ") + why;
    return text;
  }
  return {};
}

bool save_text(const char* name, const std::string& text) {
  const std::string err = replace_file(name, [&](FILE* fp) {
    if (std::fwrite(text.data(), 1, text.size(), fp) != text.size()) {
      return std::string(std::strerror(errno));
    }
    return std::string();
  });
  if (err.empty()) return true;
  con_note(std::string("elemfit: ") + name + " not saved: " + err);
  return false;
}
