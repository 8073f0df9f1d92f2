#pragma once
// Leaving the full screen: for good (Xit), for a shell (Ctrl+S) or for one
// command run by a macro. Around a child the terminal is given back (cursor
// parked, keyboard and screen modes restored, the buffered file layer's
// buffers written back and released) and everything is set up again and
// redrawn afterwards. The shell is $COMSPEC, else $SHELL, else /bin/sh.

#include <string_view>

struct Window;
struct WindowItem;

// The action of "Xit:9  ": asks "Exit Trawlex (did you save your data?) (Y/N) "
// and on yes writes the journal word "Xit" and ends the process (status 0).
void exit_command(Window* window, WindowItem* item);

// Ctrl+S: runs a new shell and comes back; alerts after the redraw when it
// could not be started.
void dos_shell();

// Runs `command` through the shell with -c, waits `pause_seconds` after it
// ends, comes back. Alerts on a non-zero status or when it cannot start.
void run_command(std::string_view command, int pause_seconds);

// The steps before and after a child process. leave_screen remembers the
// cursor, writes back and releases the file buffers, parks the cursor and
// gives the terminal back; return_to_screen takes it again (the mouse before
// the keyboard for the shell, after it for a run command), obtains the
// buffers, redraws everything and puts the cursor back.
void leave_screen();
void return_to_screen(bool mouse_first);
