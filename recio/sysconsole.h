// The operating system's side of the console (recio/console.h): the raw
// writes to standard output and standard error, the raw keyboard read and
// the wait for keyboard data. One implementation per system, in
// sysconsole-posix.cc and sysconsole-win32.cc; the console itself (the test
// sink, the keyboard's line buffer, the failure of standard output) is the
// same everywhere.
#pragma once

#include <cstddef>
#include <string_view>
#include <sys/types.h>

#include "recio/sysfile.h"

// Writes record and CR LF to standard output, waiting while a non-blocking
// stream is full. False, with err set, when standard output fails. Allocates
// nothing.
bool sys_con_write_record(std::string_view record, sys_error& err);

// Writes text as it stands to standard output, waiting likewise. False,
// with err set, on failure.
bool sys_con_write_text(std::string_view text, sys_error& err);

// Writes to standard error as far as it goes; nothing is reported.
void sys_con_write_error(const char* data, std::size_t size);

// One read of the keyboard, like read(2): bytes read, 0 at the end, -1 on
// failure with err set (and errno EINTR when the read is to be tried again).
ssize_t sys_con_read(char* buf, std::size_t size, sys_error& err);

// Waits a short while for keyboard data: ready when a read will not block,
// idle when the while passed (or a signal came), failed when the keyboard
// cannot be watched.
enum class sys_con_wait { ready, idle, failed };
sys_con_wait sys_con_wait_input();

// True when the keyboard and standard error are both terminals.
bool sys_con_terminals();
