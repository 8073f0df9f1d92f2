#pragma once
// The Flat and Fixed-length writers (for write_output).
//
// Flat: one line per row. Every column but the region's last is its cell
// text left-justified in the column's width (a longer text is written whole
// and shifts the rest of the row; an empty cell is the width in blanks); the
// last column is its text alone. "\r\n" ends each row.
//
// Fixed-length: one record of exactly request.record_length bytes per row,
// no line ends: the fields as in Flat, each cut at the space left in the
// record, blanks after the last column up to the record length.
//
// Both clean cell texts with unquote and end the file with 0x1A.

#include "formats/output_writer.hpp"

int flat_write(const OutputRequest& request, OutputSink& sink);
int fixed_write(const OutputRequest& request, OutputSink& sink);
