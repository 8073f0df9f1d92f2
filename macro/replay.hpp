#pragma once
// The replay side of the journal language: what a macro line asks for.
//
// macro_plan reads one line (codes, parameters already substituted) against
// a ReplayScene, the part of the program's state the line is judged by, and
// answers a ReplayPlan: the refusal, or the keys to queue with the pick,
// the cursor and the action the line names. It changes nothing, opens no
// file for good and runs nothing, so together with the two steps before it
// it is the whole line interpreter, callable without the program: a line
// of at most 256 codes goes through macro_substitute (the words of a
// command line, macro_split_words), then macro_line_parts (comments and
// empty lines are no command), then macro_plan, as the player does. Any
// codes as a line, against any scene (its functions may be empty), give a
// plan: a fuzz target drives exactly that.
//
// The replay table (macro/replay.cpp) holds one row per command of the
// journal table (ui/journal.cpp), in its order: the row's parser reads the
// arguments and queues the keys. The words themselves are the journal
// table's: a word matches the first row whose word begins with it, in any
// case, so "m" is mrg, "c" cut and "MOV" mov.
//
// Coordinates: a number counts from the scene's reference (relative, the
// default) or from 1 (absolute, after "$"). A region is four coordinates
// (left, top, right, bottom), each a number or a keyword (_left, _top,
// _right, _bottom; the first two may carry "+N", the last two "-N"), kept
// within the bounds of the area's picks and refused with "range error" when
// turned over.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "area/area_side.hpp"
#include "paste/grid.hpp"
#include "ui/journal.hpp"

class ReportArea;
class PasteArea;

// The program's state the player works on (macro_install binds it).
struct MacroWorld {
  ReportArea* report = nullptr;
  PasteArea* paste = nullptr;
};

// Why a line is refused, as shown after "Macro %p, %i: " (and "file %p not
// found" for an input file that does not open).
inline constexpr const char* kMacroCommandError = "command error";
inline constexpr const char* kMacroSyntaxError = "syntax error";
inline constexpr const char* kMacroSequenceError = "sequence error";
inline constexpr const char* kMacroParameterError = "parameter error";
inline constexpr const char* kMacroRangeError = "range error";
inline constexpr const char* kMacroRecursionError = "recursion error";

// The key queue holds 200 codes; a line that would queue more is refused.
inline constexpr int kMacroQueueSize = 200;
// A macro line holds at most 256 codes.
inline constexpr int kMacroLineMax = 256;

// What a line is judged by.
struct ReplayScene {
  bool paste_current = false;  // else the Report Area is current
  // The area's size, where _right and _bottom count from: the page's width
  // and lines, or the Paste Area's columns and rows in use.
  int width = 0;
  int height = 0;
  // The bounds a region is kept within: the page in the Report Area, the
  // whole grid (702 x 9999) in the Paste Area, as for the user's picks.
  int bound_x = 0;
  int bound_y = 0;
  // The reference point (position, line) or cell (column, row) of the area.
  int ref_x = 0;
  int ref_y = 0;
  // The labels of the keys of the menu shown.
  std::vector<std::string> menu_labels;
  // The key codes of those keys, in the same order.
  std::vector<int> menu_keys;
  // The Paste Area's columns in use (whatever area is current).
  int paste_columns = 0;
  // A Paste Area column's table entry (start, width, rows).
  std::function<GridColumn(int column)> column;
  // Whether a file of that name (codes) opens for reading now, and whether
  // it exists.
  std::function<bool(std::string_view name)> readable;
  std::function<bool(std::string_view name)> exists;
};

enum class ReplayAction : uint8_t {
  None,
  Execute,  // start `text` as a nested macro
  Run,      // run `text` through the shell, then wait `seconds`
  Beep,
  Step,        // single-step from now on
  SetMarkers,  // clear the markers (but position 0), then set `markers`
  AddMarkers,  // set `markers` besides those there
};

struct ReplayPlan {
  std::string refusal;  // empty: the line is accepted
  JournalKind kind = JournalKind::Esc;
  bool absolute = false;  // the line began with "$"
  std::vector<int> keys;
  // The new pick of the current area, in its pick terms (positions and
  // lines, or columns and rows) and its row-pick or paste-below flag.
  std::optional<PickRect> pick;
  int pick_flag = 0;
  // Where the area cursor goes: a position and line, or (Paste Area) a
  // column whose start `offset` is added to, and a row.
  std::optional<AreaCursor> cursor;
  int cursor_offset = 0;
  // The screen cursor goes on the Paste Area ruler above the cursor's
  // column (cwidth), not on the cursor.
  bool ruler_cursor = false;
  ReplayAction action = ReplayAction::None;
  std::string text;          // Execute, Run
  int seconds = 0;           // Run
  std::vector<int> markers;  // positions from 0
};

// The line's command word and arguments: `word` the first run of codes
// 33-126 after leading blanks and controls, `args` what follows the
// separators after it. A line without a word, or one whose word begins with
// "!", is no command (nullopt).
struct LineParts {
  std::string_view word;
  std::string_view args;
};
std::optional<LineParts> macro_line_parts(std::string_view line);

// Replaces every "^n" (one digit, or two when a second follows) by word n
// of `words` (empty when not given), scanning each text put in again from
// its first code. False when the line would grow past 256 codes or the
// references do not end (a parameter that refers to itself): "parameter
// error".
bool macro_substitute(std::string* line, const std::vector<std::string>& words);

// Judges one line (a command, not a comment). Changes nothing.
ReplayPlan macro_plan(std::string_view line, const ReplayScene& scene);
