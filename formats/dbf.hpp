#pragma once
// dBASE II and dBASE III tables, read as report pages (one record a line,
// one field a column, a heading line of field names) and written from the
// Paste Area: a new table whose fields are made from the region, or the
// region's rows appended to an existing table or put in place of its
// records.
//
// dBASE II (little-endian):
//   offset  size  field
//   0       1     version 0x02
//   1       2     number of records
//   3       3     date of last update: month, day, year - 1900
//   6       2     record length (the flag byte included)
//   8+16i   16    field i (at most 32): name 11 (NUL-padded), type 1, length 1,
//                 data address 2, decimals 1
//   8+16n   1     0x0D (at 520 when all 32 slots are used)
//   521           the records
// dBASE III:
//   0       1     version 0x03 (0x83: with a memo file)
//   1       3     date of last update: year - 1900, month, day
//   4       4     number of records
//   8       2     header length = offset of the first record
//   10      2     record length
//   12      20    reserved; byte 29 is the language driver (its code page)
//   32+32i  32    field i (at most 128): name 11, type 1, reserved 4,
//                 length 1, decimals 1, reserved 14
//   32+32n  1     0x0D (this writer adds a 0x00)
// A record is a flag byte ("*" deleted, blank otherwise) and the fields in
// their order, each exactly its length; one 0x1A follows the last record.
// Field types shown and written: C (text), N (number), L (logical: T, F, Y,
// N or ?), D (date YYYYMMDD, dBASE III only); others are shown as stored.
//
// Text: the code page of the language driver (0x01 437, 0x02 850, 0x03
// 1252); without one, UTF-8 when the records are (as LibreOffice writes them
// after a CSV import), else 850. dBASE II tables are 850. New tables are
// written in 850 with the driver 0x02, which every reader of them takes.

#include <cstdint>

#include "formats/output_writer.hpp"
#include "report/report_file.hpp"

inline constexpr int kDbfMaxFields2 = 32;
inline constexpr int kDbfMaxFields3 = 128;

// One field of a table.
struct DbfField {
  char name[12] = {};  // NUL-terminated
  char type = 'C';
  int length = 0;
  int decimals = 0;
};

// What a table's header says, checked against itself.
struct DbfHeader {
  int version = 3;           // 2 or 3
  uint8_t version_byte = 3;  // 0x02, 0x03 or 0x83
  uint32_t records = 0;
  uint32_t first_record = 0;  // the header length
  int record_length = 0;
  uint8_t language = 0;  // dBASE III byte 29
  int field_count = 0;
  DbfField fields[kDbfMaxFields3];
};

// The bytes a header may take: dBASE III with 128 fields, its 0x0D and one
// byte more.
inline constexpr int kDbfHeaderMax = 32 + 32 * kDbfMaxFields3 + 2;

// Reads a header from the first `length` bytes of a file. False when they
// hold no dBASE II or III header: another version byte, a header cut off, no
// field or more than the version allows (a dBASE III table whose 129th slot
// is no end mark), a record length of 0, records that would begin inside
// the field descriptors.
[[nodiscard]] bool dbf_parse_header(const uint8_t* bytes, int length, DbfHeader* header);

// The reader pair of the dBASE format (report/report_file.hpp). Page 0 line
// 0 is the heading line of field names (kept in the second line buffer for
// fetch_line); every record not deleted is a line, each field a column of
// its length + 1. A file that is no table alerts "%p is not a valid DBF
// file"; a header counting more records than the file holds alerts "Part of
// DBF file %p is missing" and shows the records there are; a memo field
// alerts "Memo fields of %p show their block numbers".
bool dbf_page_scan(ReportFile& file, int page);
int dbf_line_read(ReportFile& file, uint64_t start, uint64_t next, int last_col);

// The dBASE writer (for write_output), in the request's version and mode:
// 'c' a new table (the file is empty), 'a' and 'r' the existing table open
// in request.fd (read and written), its fields kept. A file that is no
// table, or of the other version, alerts ("%p is not a valid DBF file", "%p
// is a dBASE II file", "%p is a dBASE III file") and the writer answers
// kWriteRefused with nothing written. Cells that do not fit their fields
// are cut, and "Data saved in %p was truncated" is shown at the end.
int dbf_write(Grid& grid, const OutputRequest& request, OutputSink& sink);
