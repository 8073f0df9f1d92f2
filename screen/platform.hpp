#pragma once
// The operating-system services the program relies on, in Linux terms:
// where the screen goes (a terminal, nowhere in headless mode), putting the
// terminal back, child processes through the command interpreter, clocks,
// the environment and directory search.
//
// platform_init() runs first at start-up. It decides headless mode: when
// standard output is not a terminal, nothing is ever sent to it, there is
// no mouse and no terminal mode is touched; keys are read from standard
// input. It also keeps the terminal's modes, so that terminal_restore can
// put back exactly what was found.
//
// Job control (an interactive terminal whose SIGTSTP was not ignored at
// start): SIGTSTP, and Ctrl+Z, which raw mode delivers as a key, give the
// terminal back as terminal_restore does (normal screen, mouse off, the
// modes found) and stop the process group; after SIGCONT the modes are set
// again and the next flush repaints the whole screen.

#include <cstdint>
#include <string>
#include <vector>

// ---- modes ----

// Decides headless mode and keeps the terminal state. Safe to call again
// (later calls do nothing).
void platform_init();

// True when standard output is not a terminal (after platform_init).
bool headless();

// In headless mode writes "trawlex: TEXT" and a line feed to standard error
// (every code of the text as its glyph in UTF-8, as the screen shows it;
// line breaks as blanks). Nothing otherwise. message_alert and report_error call
// it with every text they show.
void headless_echo(const char* text, int length);

// Puts the terminal back exactly as platform_init found it: mouse reporting
// off, attributes reset, line wrap on, cursor shape restored and shown, the
// alternate screen left, the saved termios modes set again; only what the
// program changed is undone, and a second call does nothing until the
// terminal is taken again. Async-signal-safe (write and tcsetattr only):
// for the exit handler and for the way out of a signal handler.
void terminal_restore();

// ---- child processes ----

enum class ChildStart {
  Ran,       // the interpreter ran; `status` is its exit status
  NotFound,  // the interpreter does not exist ("System file not found")
  NoMemory,  // ENOMEM or EAGAIN ("Not enough memory ...")
  Failed,    // any other reason ("Can't ...")
};

struct ChildResult {
  ChildStart start = ChildStart::Failed;
  int status = 0;  // exit status; 128 + signal number when killed by one
};

// The command interpreter: $COMSPEC if set, else $SHELL, else /bin/sh.
std::string command_interpreter();

// Runs the command interpreter and waits for it: an interactive one when
// `command` is null, else the interpreter with "-c" and the command. The
// child gets the program's standard streams (headless, standard input is
// /dev/null instead: the keys are this program's) and default signal handling;
// while it runs, SIGINT and SIGQUIT are ignored here (as system() does).
// Requires: the caller has given the terminal back first (leave_screen).
ChildResult run_child(const char* command);

// ---- time ----

struct LocalTime {
  int year, month, day;  // month 1-12, day 1-31
  int hour, minute, second, hundredths;
  int weekday;  // 0 Sunday
};
LocalTime local_time();

// Milliseconds of the monotonic clock.
int64_t monotonic_ms();

// ---- environment and files ----

// The environment variable's value, or null.
const char* env_get(const char* name);

// Directory search with the DOS wildcard rules: "*" and "?", ASCII letters
// compared without case, "*.*" matches every name, "X.*" also matches "X".
// Names and patterns are the bytes of the system; "?" stands for one
// character, a whole UTF-8 sequence (or one byte that begins none).
bool wildcard_match(const std::string& name, const std::string& pattern);

struct DirEntry {
  std::string name;
  int64_t size = 0;
  int64_t mtime = 0;  // seconds since the epoch
};
// The regular files of `directory` ("" = the current directory) whose names
// match `pattern`, in directory order. False when the directory cannot be
// read.
bool dir_search(const std::string& directory, const std::string& pattern,
                std::vector<DirEntry>* out);

// Free bytes for an unprivileged user on the file system holding `path`
// (a file or a directory), or -1 when it cannot be asked.
int64_t disk_free(const std::string& path);

// The current directory (a whole path, no trailing "/" except for "/").
std::string current_directory();

// ---- test access ----

// Capture mode for tests: the layer behaves as on an interactive 80x25
// terminal with a mouse allowed, but terminal output is appended to a
// string and no file descriptor is read or changed; input comes only from
// input_inject. Turning it off returns to the state platform_init decided.
void term_capture(bool on);
// The output captured since the last call (and clears it).
std::string term_take_output();
// The terminal size capture mode pretends (default 80x25); a change acts
// like a SIGWINCH.
void term_capture_resize(int columns, int rows);
