// What the operating system needs before a run starts.
#pragma once

// Prepares the process before anything is written: a write that fails (a
// closed pipe, a file at its size limit) must fail as a write, never end
// the process by a signal or a dialog box.
void startup();

// Makes sure the console's streams are connected, so that no file is ever
// opened in their place, and tells the console which of them were closed.
// False, after a line on standard error, when that cannot be done; the run
// must then end before any file is opened.
bool hold_console();
