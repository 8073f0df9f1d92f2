#pragma once
// The SYLK index: a scratch file of fixed-size entries, one for every cell
// of the SYLK Report File, in the order of the file. The SYLK reader writes
// it in one pass over the file and points the LineIndex into it (a key's
// value is the byte offset of the first entry of its row), so that a report
// line is the entries of one worksheet row, whatever the order of the cells
// within the row.
//
// Entry layout (kSylkEntrySize bytes, little-endian):
//   offset  size  field
//        0     2  row     SYLK row - 1
//        2     2  column  SYLK column - 1
//        4     8  value   file offset of the cell's ;K value text
//
// Life: the path is set when the program is built (sylk_index_setup); the
// file is created on the first SYLK scan of the run, exclusively, readable
// by its owner only and never through a link (a file already there is not
// taken over), emptied at the start of every later scan, and closed and
// removed at the end of the run (sylk_index_remove). The state is this
// file's own: there is one SYLK index for the one Report File.

#include <cstdint>
#include <string>

inline constexpr int kSylkEntrySize = 12;

struct SylkEntry {
  uint16_t row = 0;     // SYLK row - 1
  uint16_t column = 0;  // SYLK column - 1
  uint64_t value = 0;   // file offset of the ;K value's text
};

// Where the index is made (the scratch file's path with the extension
// ".000"); nothing is created yet. An empty path makes every
// sylk_index_reset fail.
void sylk_index_setup(const std::string& path);
// The path set up.
const std::string& sylk_index_name();

// Creates the index the first time, empties it later. False when it cannot
// be created (the path is taken, or cannot be written).
[[nodiscard]] bool sylk_index_reset();

// Appends an entry; the entries are written in blocks. Raises -10 when a
// write fails.
void sylk_index_append(const SylkEntry& entry);

// Writes the entries still held back and answers the size of the index in
// bytes. Raises -10 when a write fails.
uint32_t sylk_index_finish();

// Reads up to `count` entries from byte `at` of the index (a multiple of
// kSylkEntrySize); answers how many were read (0 at the end). Raises -10
// when the read fails.
// Requires: sylk_index_finish since the last append.
int sylk_index_read(uint32_t at, SylkEntry* entries, int count);

// Closes the index and removes it when this run created it. Safe to call
// again, and from a signal handler (it uses only close and unlink).
void sylk_index_remove();
