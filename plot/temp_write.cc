/*
 * Runs a writer on an open file and closes it even when the writer throws. A failure becomes a
 * "cannot write path" message, and an empty result means success.
 */
#include "plot/temp_write.h"

std::string temp_write(FILE* fp, const char* path,
                       const std::function<std::string(FILE*)>& write,
                       const char* (*close_reason)()) {
  std::string failed;
  try {
    failed = write(fp);
  } catch (...) {
    std::fclose(fp);
    throw;
  }
  const bool closed = std::fclose(fp) == 0;
  // A reason from the writer comes before any close failure.
  if (!failed.empty()) return std::string("cannot write ") + path + ": " + failed;
  if (!closed) {
    const char* why = close_reason ? close_reason() : nullptr;
    std::string text = std::string("cannot write ") + path;
    if (why) text += std::string(": ") + why;
    return text;
  }
  return {};
}
