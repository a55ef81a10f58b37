// What the POSIX file code shares beyond recio/sysfile.h.
#pragma once

#include <sys/stat.h>

// Which standard stream (0 input, 1 output, 2 error) of this process is the
// file st describes, by device and inode, or -1 when none is.
int sys_std_stream_of(const struct stat& st);
