#pragma once
// Start-up: from the command line to the first screen, and the way out.
//
// startup() reads the options into the global settings (core/settings.hpp),
// builds the paths, brings up the file layer, the virtual memory store and
// its two indexes, the screen, mouse and keyboard, draws the first screen and
// opens the Report File named on the command line. exit_cleanup() undoes all
// of it and runs at every normal process exit; the terminating signals end
// the program through an async-signal-safe subset of it.

// Runs the start-up sequence. On a fatal condition ends the process through
// startup_fail and does not return.
void startup(int argc, char** argv);

// Writes "Trawlex: <message><detail>" with a CR LF to standard error and ends
// the process with status 1 (the exit handler runs).
[[noreturn]] void startup_fail(const char* message, const char* detail);

// The exit handler: parks the cursor, restores keyboard and screen, writes
// the screen dump when asked for, closes and deletes the scratch files and
// releases the file layer. Safe to run more than once.
void exit_cleanup();
