// What the Windows files share: the system's description of an error, for
// diagnostics, and the rules for the file names they open.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// The text of error code err, in English where the system has it, without
// a closing period or line end; any character outside printable ASCII is
// shown as '?'. Points into a static buffer that the next call overwrites;
// allocates nothing.
const char* win_error_text(DWORD err);

// The file names are fixed ASCII names in the working directory; the wide
// functions take them whatever characters the directory's path holds.
std::wstring win_name(std::string_view name);

// True when name is a file (not a directory) with the read-only attribute.
// It is looked at before writing rather than left to the system, which does
// not refuse everyone (an administrator under some systems, Wine run as
// root) the right to write such a file or to replace it.
bool win_read_only(const std::wstring& name);

// Which standard stream (0 input, 1 output, 2 error) of this process h is
// the same disk file as, by volume and file number, or -1 when none is or h
// is no disk file. Asks for no access right that a standard stream's handle
// may lack.
int win_std_stream_of(HANDLE h);
