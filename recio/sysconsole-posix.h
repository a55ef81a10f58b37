// The POSIX console's own part, for the POSIX start-up.
#pragma once

// Tells the console that standard output was closed when the program
// started (its descriptor was then filled with /dev/null): every console
// record is a failed write.
void sys_con_output_closed();
