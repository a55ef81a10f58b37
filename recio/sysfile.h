// The operating system's side of the file units (recio/units.h): a file
// opened by name without truncation, read, written at an offset and cut to
// a length. One implementation per system, in sysfile-posix.cc and
// sysfile-win32.cc; the units themselves are the same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/types.h>

// A system error code (errno, or a Windows error); 0 is none.
using sys_error = unsigned long;

struct sys_file {
  std::intptr_t handle = -1;  // a descriptor or a system handle
  bool readonly = false;      // the file may not be written
  bool regular = false;       // a disk file, whose length can be set
  // Not 0 when the file could be opened only for reading because another
  // program holds it against writing: every write fails with this error.
  sys_error refused = 0;
};

// Opens name in the working directory for reading and writing without
// truncating it, creating it empty when it is missing, and for reading only
// when it may not be written. False, with err set, when it can be neither
// opened nor created.
//
// input tells that the run only reads the file. A FIFO is then opened for
// reading only, waiting for a writer as any reader of one does, so that the
// writer's closing is the end of the file (opened for writing as well, the
// FIFO would have a writer for as long as it is open, and never end).
bool sys_open(const char* name, sys_file& f, sys_error& err,
              bool input = false);

// Reads like read(2): bytes read, 0 at the end, -1 on failure with err set
// (and errno EINTR when the read is to be tried again).
ssize_t sys_read(const sys_file& f, char* buf, std::size_t size,
                 sys_error& err);

// Writes all size bytes at offset at; written tells how many reached the
// file. False, with err set, when a write fails; written may be anything
// from 0 to size then.
bool sys_write_at(const sys_file& f, int64_t at, const char* data,
                  std::size_t size, std::size_t& written, sys_error& err);

// Sets the length of a regular file. False, with err set, on failure.
bool sys_cut(const sys_file& f, int64_t length, sys_error& err);

void sys_close(sys_file& f);

// The system's description of err, without a line end. Allocates nothing.
const char* sys_error_text(sys_error err);

// Runs change, a write and the cut behind it, so that a signal that would
// end the run from outside meanwhile takes effect only after it.
void sys_hold_signals(const std::function<void()>& change);

// Opens an existing name in the working directory for reading only: never
// creates, truncates or writes it, and never waits (a FIFO with no writer,
// a device). f.regular tells whether it is a disk file; the caller decides
// what to do with any other. False, with err set, when it cannot be opened.
bool sys_open_read(const char* name, sys_file& f, sys_error& err);

// True when err says that the file does not exist.
bool sys_no_such_file(sys_error err);

// Which of this process's standard streams (0 input, 1 output, 2 error)
// goes to the same file as f, or -1 when none does. The null device, which
// keeps nothing that a write could damage, is never counted as one.
int sys_console_file(const sys_file& f);

// How taking the working directory for this run went.
enum class sys_dir_lock {
  held,        // this process holds it until it ends
  busy,        // another process holds it
  unavailable  // no lock can be had here (a file system without locks)
};

// Takes the working directory for this process, exclusively and without
// waiting, until the process ends. Nothing in the directory is created or
// changed, except where the system must lock a file instead of a directory
// it cannot read: sys_lock_file is then created empty when missing, and
// left in place.
sys_dir_lock sys_lock_directory();
inline constexpr char sys_lock_file[] = ".elemfit.lock";
