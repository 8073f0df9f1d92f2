#pragma once
// The directory picker: when a typed Report File name cannot be opened, the
// files matching it are listed as a page in the Report Area; the user moves
// the cursor onto a name and selects it (Enter or a click) to open it
// in the format chosen, or leaves the listing with Esc.
//
// The typed text becomes a search pattern (dir_pattern): the part up to and
// including its last "/" is the directory, the rest the name pattern, with
// "*" put before a name that is empty or only an extension, and ".*" after
// a name without a dot, so that a bare name lists every extension. Matching
// follows the DOS wildcard rules on regular files only (screen/platform.hpp).
//
// While the listing is shown, bit 3 of the area flags is set, the Report
// Area's state is kept aside (report_state_save), the listing is the memory
// page and the directory hook keeps the name under the cursor picked. The
// program owns one DirPicker (app/app.hpp), bound to the Report Area it
// shows its listing in.
//
// Listing page: line 0 "Directory of %p   %i files   %l bytes free", line
// 1 empty, lines 2 .. rows + 1 the names, column by column, rows = min(count,
// 20), each name left-justified in a cell of 14 characters (or of the longest
// name + 1 when a name is longer than 13). A column marker starts every cell.
//
// Names are the system's bytes throughout (patterns, the sort, opening);
// the listing shows them as characters (UTF-8, a byte that is none as its
// character of the 8-bit page), and a width counts characters.

#include <string>
#include <string_view>
#include <vector>

#include "area/area_side.hpp"
#include "report/report_file.hpp"

class ReportArea;

inline constexpr int kDirMaxNames = 500;
inline constexpr int kDirMaxRows = 20;
inline constexpr int kDirCellWidth = 14;

// What the picker keeps while its listing is shown.
struct DirPicker {
  explicit DirPicker(ReportArea& report) : report(report) {}
  DirPicker(const DirPicker&) = delete;
  DirPicker& operator=(const DirPicker&) = delete;

  ReportArea& report;
  std::string prefix;                        // directory part of the typed text
  ReportFormat format = ReportFormat::Flat;  // format of the pending input command
  int last_select = 1;                       // select value of the previous event
  AreaCursor cursor;                         // the Report Area cursor before the listing
  // The listed names and their layout: names[c * rows + r] starts at
  // position c * cell of line r + 2. A name is picked whole, so that one
  // holding blanks opens as listed. names holds the bytes the system gave
  // (they open the file), shown the same names in codes (as listed).
  std::vector<std::string> names;
  std::vector<std::string> shown;
  int rows = 0;
  int cell = kDirCellWidth;
};

// Splits the typed text into the directory prefix and the search pattern.
// Examples: "" -> "*.*"; "REPORT" -> "REPORT.*"; "data/" -> "data/*.*";
// "data/.prn" -> "data/*.prn"; ".prn" -> "*.prn"; "*.dbf" -> "*.dbf";
// "../rep" -> "../rep.*"; ".." -> "../*.*".
void dir_pattern(std::string_view text, std::string* prefix, std::string* pattern);

// The names matching `pattern` (a prefix and a name pattern), at most 500,
// in directory order. Answers their count; 0 for none, -2 when memory ran
// out.
int dir_list(const std::string& pattern, std::vector<std::string>* names);

// Sorts by comparing bytes over the length of the shorter name; names that
// agree over it compare equal.
void dir_sort(std::vector<std::string>* names);

// Lists the files matching `text` (bytes) for an input of `format`. 1 when the
// listing is shown (the picker takes over), 0 when no file matches, -2 after
// an error it has alerted.
int dir_pick(DirPicker& picker, std::string_view text, ReportFormat format);

// Keeps the Report Area's state and cursor aside and enters picker mode /
// puts them back.
void dir_mode_on(DirPicker& picker, ReportFormat format);
void dir_mode_off(DirPicker& picker);
