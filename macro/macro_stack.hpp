#pragma once
// The macro stack: one MacroContext for each macro that is being recorded,
// executed or paused; the top one is the current macro. Recording
// (macro/recorder.hpp) and execution (macro/player.hpp) share it.
//
// Only the current context's file is open (the macro file): pushing a
// context closes the file of the one below, and macro_resume opens it again
// at its position. A paused context has no words and no file.
//
// The journal's reference point and cell (JournalReference, owned by the
// program and bound here by macro_stack_bind) always belong to the current
// context: pushing keeps them in the context below, popping gives them back,
// so a nested macro or a pause moves no reference of the macro below it.
//
// Texts here are the program's codes (support/charset.hpp); the macro file
// holds their UTF-8, and a name opens as the UTF-8 of its codes.
//
//   none --macro_push--> mode 0 --caller sets--> executing | recording | paused
//   any  --macro_pop / macro_resume--> the one below is current again
//   any  --macro_stop_all--> none

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/charset.hpp"
#include "ui/journal.hpp"

inline constexpr int kMacroWords = 100;

struct MacroContext {
  // The words of the command line that started it; word 0 is the macro
  // file's name (".tw" added when it has no "."). Words not given are empty.
  std::vector<std::string> args;
  // kMacroExecuting, kMacroRecording, kMacroPaused; 0 for the moment while
  // a wait reads the real keyboard.
  int mode = 0;
  int64_t position = 0;    // offset of the next byte to read or write
  int64_t line_start = 0;  // offset of the line being executed
  // Executing: the number of the line being executed, from 1. Recording:
  // 1 + the lines written (the header not counted).
  int line_number = 1;
  // Executing: the line read last was done with; the next one read has the
  // next number. (Counted when the next line is read, so that an alert of
  // the command a line started names that line.)
  bool line_done = false;
  // The reference kept while a context above this one is current.
  JournalReference kept_reference;
  // Names the context while it lives (a freed context's address may come
  // back for a new one).
  uint64_t serial = 0;

  // Word n, empty when not given.
  std::string_view word(int n) const;
};

// Binds the journal's reference, which the current context owns, and the
// 8-bit page in which bytes of a macro line that are not UTF-8 are read
// (the Report File's; code page 437 when none is bound).
void macro_stack_bind(JournalReference* reference, const CodePage* page);

// The current context, or null.
MacroContext* macro_current();
// The context with this serial while it is on the stack, else null.
MacroContext* macro_find(uint64_t serial);
// The number of contexts on the stack.
int macro_depth();
// True when some context on the stack is executing or paused, or is
// executing with its mode at 0 for the moment.
bool macro_job_running();

// Splits a command line into at most 100 words: blanks, control codes and
// "@" before the first word are skipped; a word is a run of codes that are
// neither blanks nor control codes; ".tw" is added to word 0 when its name
// (after the last "/") has no ".". An empty text gives no words.
std::vector<std::string> macro_split_words(std::string_view text);

// Pushes a context for `text` (none: every word empty), mode 0, position 0,
// line 1, after closing the open macro file. A word 0 equal to the word 0
// of a context below is refused as a recursion: the new context goes again
// (macro_resume), "recursion error" is reported for the macro below
// (macro_error), and when that one still stands (it was recording) it is
// told "Macro %p, %i: macro %p cancelled" and every macro stops. Answers
// false when refused.
bool macro_push(std::optional<std::string_view> text);

// Closes the macro file, removes the current context; the one below
// becomes current with its reference.
void macro_pop();

// macro_pop, then reopens the file of the context now current (read-only
// when it executes, write-only when it records; a paused context has none
// and stays current, waiting for Ctrl+Q) at its position. "Can't open macro
// %p" and macro_stop_all when it cannot be opened.
void macro_resume();

// Pops every context; clears the message line.
void macro_stop_all();

// ---- the macro file ----

// Opens word 0 of the current context for reading. False when it cannot be
// opened (or is a directory). Requires: a current context.
bool macro_file_open_read();
// Whether word 0 of the current context opens for reading (nothing stays
// open).
bool macro_file_readable();
// Creates (or empties) word 0 of the current context and keeps it open for
// writing. False on failure.
bool macro_file_create();
// Closes the macro file, if open.
void macro_file_close();

enum class MacroLineEnd { Line, Cut, End };
// Reads the next line of the current context from its position: the codes
// up to a line end (CR LF, CR or LF, dropped) or 256 codes (Cut: the rest
// is the next line). End: nothing was left to read. A last line without a
// line end is a line.
MacroLineEnd macro_file_read_line(std::string* line);

// Writes `bytes` at the current context's position. Answers how many were
// written (fewer on a full disk or an error); the position grows by them.
int64_t macro_file_write(std::string_view bytes);

// ---- test access ----

// The macro files written from now on take at most `bytes` bytes more
// (negative: no limit); a write beyond fails as on a full disk.
void macro_file_limit_for_test(int64_t bytes);
