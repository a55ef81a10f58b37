// A small file read whole, for a command that only looks at what another
// run left (PARNEW.DAT, FIT.JSON) and must never create, change or wait for
// a file.
#pragma once

#include <cstddef>
#include <string>

enum class whole_file { read, missing, failed };

// Reads name, a regular file, through a read-only open that creates nothing
// and waits for nothing (recio/sysfile.h): all of it, or limit + 1 bytes of
// a longer one, into bytes. A read interrupted by a signal is tried again.
// missing when there is no such file; failed, with why set to the system's
// words, when it cannot be opened or read or is no regular file.
whole_file read_whole_file(const char* name, std::size_t limit,
                           std::string& bytes, std::string& why);
