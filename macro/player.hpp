#pragma once
// The macro player: a running macro stands in for the keyboard.
//
// While the current context executes, key_read takes its keys from
// macro_next_key. Each line of the macro file is read (macro_read_line),
// interpreted (macro_interpret: the replay table of macro/replay.hpp turns
// it into keys plus the picks and cursor moves it names) and its keys are
// handed out one per call, so the ordinary menus and commands do the work,
// and refuse, prompt and alert as they would for a user.
//
// State besides the stack (macro/macro_stack.hpp): the key queue (200
// codes), the step flag (every line shown and waited for before it runs)
// and relative mode (on unless the line being replayed began with "$"; on
// again after every error).
//
// Before each line the user may interrupt (macro_pause_check): a key typed
// meanwhile is dropped, Esc asks "(C)ancel,(R)esume,(S)tep,(P)ause". Pause
// pushes a paused context; Ctrl+Q (macro_resume) removes it and the macro
// goes on at the paused line.

#include <string>
#include <string_view>

#include "macro/replay.hpp"

struct Window;
struct WindowItem;

// Binds the program's state the player replays into. Requires: before any
// macro runs (macro_install does it).
void player_bind(const MacroWorld& world);

// Starts the macro named by `command_line` (codes: the macro name, then
// its parameters; a leading "@" and blanks are skipped) on top of the
// current context. Answers false when nothing was started: a recursion, or
// "Macro file %p not found" (inside "Macro %p, %i: %p" below an executing
// macro, which then ends with every other).
bool macro_execute(std::string_view command_line);

// Ctrl+X: asks "Macro to execute: " until a macro is found ("Can't find
// macro %p") or the answer is empty. While recording, the recording gets
// the line "Exe\t%p" with the answer as typed, and nothing of what the
// macro does.
bool macro_execute_prompt();

// The command line of the program after its options (at least one word,
// the first beginning with "@"): joined with a blank after each word, as
// codes, and started as a macro. Answers whether it started.
bool macro_execute_command_line(int argc, char** argv);

// key_read's source while a macro executes: 1 with the next key in *code,
// 0 when the line read queued none (the next call reads the next line) or
// the macro has ended.
int macro_next_key(int* code);

// Reads and interprets the next line of the current macro; at the end of
// its file the context goes and the one below goes on, or the macro has
// ended (macro_error without text). Answers 1 when keys were queued.
int macro_read_line();

// Interprets one line of the current macro (codes, at most 256): parameters
// substituted, comments and empty lines skipped, the pause check, then the
// replay table. Answers 1 when keys were queued.
int macro_interpret(std::string line);

// Reports a refused line ("Macro %p, %i: %p", or the text alone without a
// context) as an alert, which ends an executing macro with every other;
// without a text only cancels the pick of the current area. Both reset the
// key queue, the step flag and relative mode. Answers 0.
int macro_error(std::string_view text);
int macro_error();

// Ends every macro after an alert while one executed: the stack, the key
// queue, the step flag and relative mode; the run counts as failed.
void macro_cancel_all();

// The reference pair of the current area gets the area cursor, the other
// pair 0: the start of a recording or an execution.
void macro_reference_start();
// The reference pair of the current area gets the area cursor (Home, End)
// while a macro context exists.
void macro_reference_to_cursor();

// True while the line being replayed counts from the reference (it did not
// begin with "$").
bool macro_relative();

// True once a macro was refused, cancelled or failed: the end of standard
// input in a batch run then ends the program with status 4.
bool macro_failed();

// Forgets the player's state: queue, step flag, relative mode, failure.
void player_reset();
