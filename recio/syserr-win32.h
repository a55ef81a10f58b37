// The system's description of a Windows error, for diagnostics.
#pragma once

#include <windows.h>

// The text of error code err, in English where the system has it, without
// a closing period or line end; any character outside printable ASCII is
// shown as '?'. Points into a static buffer that the next call overwrites;
// allocates nothing.
const char* win_error_text(DWORD err);
