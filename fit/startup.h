// What the operating system needs before a run starts.
#pragma once

// Prepares the process for a run: the console's streams and how a closed
// console shows.
void startup();
