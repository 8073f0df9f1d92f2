#pragma once
// What the files of screen/ share about the terminal: where output goes,
// which terminal modes the program has taken, the size, and the input side
// (the decoder's queues) that keyboard and mouse both read.
//
// Output model: every byte for the terminal is appended with term_out()
// and reaches the sink with one write per term_send(). The sink is standard
// output (interactive), a string (capture mode for tests) or nothing
// (headless: term_out drops everything).
//
// Taken state, undone by terminal_restore in reverse order:
//   screen  alternate screen entered, line wrap off, cursor shape set
//   mouse   mouse reporting on (modes 1003 and 1006)
//   raw     termios of standard input changed
// Each is a sig_atomic_t flag, so terminal_restore can run on a signal's
// way out.

#include <csignal>
#include <string_view>

#include "screen/key_decoder.hpp"

// ---- output ----

// True when output goes somewhere (interactive or capture), false headless.
bool term_active();
// True in capture mode (tests).
bool term_capturing();
void term_out(std::string_view bytes);
// Sends what term_out collected: one write.
void term_send();
// Drops what term_out collected and has not been sent.
void term_discard();

// ---- taken modes ----
void term_take_screen();     // "\x1b[?1049h" + wrap off + cursor shape; sets the flag
void term_release_screen();  // the reverse; sent at once
void term_mouse(bool on);    // sent at once
void term_raw(bool on);      // standard input raw / back to the saved modes
// Drops what was typed on the terminal and not read yet (keys pressed while
// the screen could not be seen).
void term_drop_input();

// ---- job control ----

// Ctrl+Z (a key in raw mode): gives the terminal back and stops the
// process group, as SIGTSTP from the terminal would. False (nothing done)
// when there is no job control: headless, or SIGTSTP ignored at start. In
// capture mode the terminal is given back and the resume is pending at once.
bool term_suspend();
// Set by SIGCONT (and by the way out of a stop).
extern volatile sig_atomic_t term_resume_pending;
// After a resume: sets again the modes held before the stop. True when the
// screen was taken again, so that it must be repainted whole.
bool term_take_back();

// ---- size ----

// The terminal's size (80x25 in capture mode unless resized for a test).
void term_size(int* columns, int* rows);
// Set by SIGWINCH (and by term_capture_resize); cleared by the screen's
// resize handling.
extern volatile sig_atomic_t term_resize_pending;
// Waits until a signal arrives or `ms` pass (nothing in capture mode).
void term_sleep(int ms);

// ---- input side ----

// True when keys come from standard input as a terminal or a pipe that is
// polled (interactive), false for capture and headless.
bool input_polled();
// True when the terminal is interactive: standard input and output are both
// the terminal (or capture mode), so its modes and mouse reporting are ours.
bool term_interactive();
// Reads what standard input has without waiting (interactive) and moves
// every token the decoder completes into the key and mouse queues.
void input_pump();
// Takes the mouse report at the front of the input; false when there is
// none there (a key comes first, or nothing).
bool input_take_mouse(InputToken* out);

// The mouse side (mouse.cpp): a report read past by a key reader goes into
// the pointer's state without being reported (mouse_poll reports the change
// later), or waits its turn when it would hide a button change not yet
// reported (a click's release); mouse_settle makes the pointer's state the
// reported one (after a drain, no change is left to report).
void mouse_absorb(const InputToken& report);
void mouse_settle();
