#pragma once
// The Out menu's commands: ask where and how to write the Paste Area pick,
// then write it with the format's writer.
//
// output_dialog asks, in this order: the file name ("Save %ac%ac%i:%ac%ac%i
// to %p file: "), for dBASE the version, whether to replace (or, for dBASE,
// append to) an existing file (no question while a macro executes: the file
// is replaced), for Fixed-length the record length and for Delimited the
// delimiter. Only then is the file opened or created, so an answer of Esc at
// any question leaves an existing file untouched. It ends with the journal
// line of the format.

#include <optional>

#include "formats/output_writer.hpp"

class PasteArea;

// The whole Out command for `format`: refuses without a pick ("OUTPUT needs
// a picked region"), runs the dialog, writes and closes the file. A file
// written whole is told on the message line ("NAME written: N rows", N the
// rows of the region); a failed write or close alerts "Disk file %p full";
// otherwise the message line is cleared.
void output_region(PasteArea& area, ReportFormat format);

// Asks for the output of the current pick in `format`. Returns the request
// with an open file, or nothing when cancelled or refused (the alert
// already shown). Requires: a Paste Area pick.
std::optional<OutputRequest> output_dialog(PasteArea& area, ReportFormat format);
