#pragma once
// The Out menu's commands: ask where and how to write the Paste Area pick,
// then write it with the format's writer.
//
// output_dialog asks, in this order: the file name ("Save %ac%ac%i:%ac%ac%i
// to %p file: "), for dBASE the version, whether to replace (or, for dBASE,
// append to) an existing file (no question while a macro executes: the file
// is replaced), for Fixed-length the record length and for Delimited the
// delimiter. Only then is the new file opened, so an answer of Esc at any
// question leaves an existing file untouched. It ends with the journal line
// of the format.
//
// The output is written whole or not at all (storage/output_file.hpp): into
// a new file beside the target that replaces it only once every byte is
// written and on disk. A full disk, a failure raised while writing, or a
// kill leaves an existing target exactly as it was and no new file behind.
// dBASE append and replace work on a copy of the target the same way.

#include <optional>

#include "formats/output_writer.hpp"
#include "storage/output_file.hpp"

class PasteArea;

// The dialog's answer: the request and the new file it writes to
// (request.fd is file.fd()). Dropping it uncommitted removes the new file.
struct OpenOutput {
  OutputRequest request;
  OutputFile file;
};

// The whole Out command for `format`: refuses without a pick ("OUTPUT needs
// a picked region"), runs the dialog, writes and commits the file. A file
// written whole is told on the message line ("NAME written: N rows", N the
// rows of the region); a failed write alerts "Disk file %p full"
// (write_output); a failed commit "Disk file %p full" when the disk is
// full, else "Can't create file %p: REASON"; otherwise the message line is
// cleared.
void output_region(PasteArea& area, ReportFormat format);

// Asks for the output of the current pick in `format`. Returns the request
// with its new file open, or nothing when cancelled or refused (the alert
// already shown: "Can't create file %p", for dBASE append or replace "Can't
// open file %p", "Disk file %p full" when the copy does not fit). Requires:
// a Paste Area pick.
std::optional<OpenOutput> output_dialog(PasteArea& area, ReportFormat format);
