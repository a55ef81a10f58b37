// The part of replace_file (recio/replace_file.h) that is the same on every
// system: running the writer on the temporary file and closing it; and
// save_text, defined beside it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Runs write on fp, the temporary file at path, and closes fp on every way
// out. Returns an empty string when the writer and the close succeeded,
// otherwise what failed: "cannot write <path>: " and the writer's reason,
// or for a failed close "cannot write <path>", followed by ": " and
// close_reason() where one is given (it is called right after the close).
std::string temp_write(FILE* fp, const char* path,
                       const std::function<std::string(FILE*)>& write,
                       const char* (*close_reason)());
