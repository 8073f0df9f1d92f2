#pragma once
// The macro recorder: Ctrl+R, and the writer of journal lines into the
// macro file being recorded.
//
// A recorded macro file is the header line "! %p recorded %b by %p %p"
// (name, date and time, the program's name and version text), then one
// journal line per command, each indented by two blanks for each menu level
// above the main menu and ended by CR LF; a Pst or Rpt line is followed by
// an empty line.
// Every line is written straight to the file as the command ends, so the
// file is complete up to the last command at any moment; nothing is written
// when the recording ends.

#include <string_view>

#include "ui/journal.hpp"

// Receives every journal line (the macro link's `record`); writes it while
// the current context records. A line not written whole says "Can't write
// macro %p - file full" and stops every macro; the file keeps what was
// written.
void recorder_journal_line(JournalKind kind, std::string_view line);

// Ctrl+R: while recording, ends it ("Macro %p recording complete", a key);
// otherwise asks "Macro to record: ", asks before replacing a file that
// exists, creates the file and writes the header.
void macro_record();
