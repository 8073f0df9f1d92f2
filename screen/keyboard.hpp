#pragma once
// Keyboard: key codes, the key reader and the input-event reader.
//
// Every key is one 16-bit key code. A key without a character gives its PC
// scan code + 123 (the constants below), the control keys their ASCII
// control code. A typed character gives key_for_char of its code in the
// run's character table (support/charset.hpp): ASCII itself, any other
// character kKeyText + its code, so that no typed character is ever the
// code of a key without one (è is not Shift+Tab, ± not Ctrl+PgDn).
// Terminal escape sequences (xterm, VT220, Linux console) and UTF-8 are
// decoded by screen/key_decoder.hpp.
//
// Alt+digit gives F1-F9 (digits 1-9) and F10 (digit 0) in the key
// translation of read_event, in both forms terminals send: ESC and the
// digit (decoded as the function key, screen/key_decoder.hpp), and the
// digit with its eighth bit set, which xterm sends by default as the
// characters U+00B0-U+00B9 ("±" for Alt+1). Where text is typed (the line
// editor, text-entry mode) those characters are text.
//
// Ctrl+Z from an interactive terminal never reaches a reader: it stops the
// program as the terminal's own Ctrl+Z would (screen/platform.hpp, job
// control). Headless it is the key 26 like any other control key.
//
// Input is polled, never awaited inside the reader, so that the mouse is
// polled in the same loop. Loops that wait for input call input_wait()
// after every poll that found nothing: it brings the terminal up to date
// and sleeps until input arrives (or a short time passes).
//
// Headless mode (standard output not a terminal): the keyboard is standard
// input, and a key_read that finds no key waits for the next byte. When
// standard input is exhausted and no macro supplies keys, key_read ends the
// program through std::exit (the exit handler runs) with status 3, or the
// status InputHooks::input_end_status gives (4 after a failed macro). Checks
// for keys typed ahead (key_typeahead, input_drain) see nothing in headless
// mode: keys of standard input count as typed when they are read.

#include <cstdint>

#include "screen/input_hooks.hpp"

// ---- key codes ----
enum : int {
  kKeyCtrlG = 7,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyCtrlQ = 17,
  kKeyCtrlR = 18,
  kKeyCtrlS = 19,
  kKeyCtrlU = 21,
  kKeyCtrlW = 23,
  kKeyCtrlX = 24,
  kKeyEsc = 27,
  kKeyShiftTab = 138,
  kKeyF1 = 182,  // F1..F10 are 182..191
  kKeyF2 = 183,
  kKeyF3 = 184,
  kKeyF4 = 185,
  kKeyF5 = 186,
  kKeyF6 = 187,
  kKeyF7 = 188,
  kKeyF8 = 189,
  kKeyF9 = 190,
  kKeyF10 = 191,
  kKeyHome = 194,
  kKeyUp = 195,
  kKeyPgUp = 196,
  kKeyLeft = 198,
  kKeyRight = 200,
  kKeyEnd = 202,
  kKeyDown = 203,
  kKeyPgDn = 204,
  kKeyIns = 205,
  kKeyDel = 206,
  kKeyCtrlLeft = 238,
  kKeyCtrlRight = 239,
  kKeyCtrlEnd = 240,
  kKeyCtrlPgDn = 241,
  kKeyCtrlHome = 242,
  kKeyCtrlPgUp = 255,
  kKeyCtrlUp = 264,
  kKeyCtrlDown = 268,
  // Shift + a cursor key: its code + 123 (not with the DOS output method).
  kKeyShiftOffset = 123,
  kKeyShiftHome = kKeyHome + kKeyShiftOffset,    // 317
  kKeyShiftUp = kKeyUp + kKeyShiftOffset,        // 318
  kKeyShiftPgUp = kKeyPgUp + kKeyShiftOffset,    // 319
  kKeyShiftLeft = kKeyLeft + kKeyShiftOffset,    // 321
  kKeyShiftRight = kKeyRight + kKeyShiftOffset,  // 323
  kKeyShiftEnd = kKeyEnd + kKeyShiftOffset,      // 325
  kKeyShiftDown = kKeyDown + kKeyShiftOffset,    // 326
  kKeyShiftPgDn = kKeyPgDn + kKeyShiftOffset,    // 327
  // A typed character whose code is 128-255: kKeyText + its code
  // (1152-1279).
  kKeyText = 0x400,
};

// The key code of typing the character with code `code`.
constexpr int key_for_char(uint8_t code) { return code < 0x80 ? code : kKeyText + code; }

// The code of the character a key types: 32-126 or 128-255; -1 for a key
// that types none (control keys and keys without a character).
constexpr int key_char(int key) {
  if (key >= 32 && key <= 126) return key;
  if (key >= kKeyText + 0x80 && key <= kKeyText + 0xFF) return key - kKeyText;
  return -1;
}

// ---- event state ----

// 0, or the key typed in text-entry mode (Backspace, or a key that types a
// character: 32-126 and kKeyText + 128-255, see key_char), 13 after a
// select or Enter in text-entry mode, 1 for Ins and 2 for Del in text-entry
// mode. Set by every read_event.
extern int typed_char;
// Set by Enter, Esc and F1-F10: the next read_event reports an event with
// select value 0 (and clears the flag), so that one select is delivered once.
extern int select_pending;

// ---- start and end ----

// Puts the terminal's input side into raw mode (no echo, no canonical mode,
// no signals from keys, no XON/XOFF, CR untranslated, reads without
// waiting); the modes found at the first call are kept for
// keyboard_restore. Keys already read stay queued on later calls (after a
// child process). No terminal mode is touched in headless mode. Called at
// start-up after mouse_init and again after a child process.
void keyboard_init();

// Switches mouse reporting off and gives the terminal the modes found at
// the first keyboard_init. Nothing when keyboard_init has not run.
void keyboard_restore();

// ---- reading ----

// key_read: 1 with the next key code in *code, else 0. While a macro
// executes (InputHooks::macro_executing) the key comes from the macro.
// Otherwise from the keyboard without waiting; headless: waits for the next
// byte of standard input and ends the program with status 3 at its end
// (so does an interactive run whose standard input has ended).
// When no key is waiting the terminal is brought up to date (screen_flush).
int key_read(int* code);

// key_typeahead: like key_read, but a check for a key typed ahead (the
// macro interpreter's pause check, a search's poll for Esc): it never waits
// and never ends the program; in headless mode the keyboard part always
// answers 0. Macro keys are still given while a macro executes. Also
// brings the terminal up to date when no key is waiting.
int key_typeahead(int* code);

// Discards every key and mouse change that is waiting (wait_key's flush,
// ask_yes_no). Nothing in headless mode. The caller has set a running
// macro's mode to 0 for the moment when the real keyboard is meant.
void input_drain();

// Brings the terminal up to date and sleeps until input arrives, a signal
// comes or about 100 ms pass (less while a lone ESC is being timed).
// Nothing in headless mode, where key_read itself waits.
void input_wait();

// read_event: the input-event reader the dispatcher polls. *column and *row
// receive the cursor's screen position after the event; *select (in/out) is
// the select value: 0 a move or plain key, 1 select (Enter, left button,
// function key, a Shift-extended move), 2 right button, 3 both. Answers 1
// when an event happened. In order: a pending select is released; the
// mouse is polled; typed_char = 0; a key is read and translated (cursor
// keys move the area cursor or the screen cursor, Esc and F1-F10 press the
// item carrying them, control keys start commands, "+" starts a half-page
// move, text-entry mode delivers characters in typed_char; the whole table
// is at translate() in keyboard.cpp); after a select typed_char = 13;
// finally the area cursor is set from the screen cursor. When nothing
// happened and no macro executes, it ends with input_wait().
int read_event(int* column, int* row, int* select);

// move_to_area_cursor: after a move of the area cursor: scrolls the view so
// that the cursor is visible (area_make_visible), converts the area cursor
// to its screen cell (area_to_screen) and puts the screen cursor there
// (cursor_set); the cell goes to *column and *row.
void move_to_area_cursor(int* column, int* row);

// ---- test access ----

// Hands `bytes` to the decoder as if the terminal had sent them (the
// capture mode of screen/platform.hpp reads no file descriptor).
void input_inject(const char* bytes, int length);
