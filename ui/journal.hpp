#pragma once
// The journal: every command that changes data, position or menus expresses
// itself as one journal line. The command writes its line where it runs,
// through its row of the journal table (journal_write), so the words and
// the layout of the arguments live in one table that the macro player reads
// the other way.
//
// The macro subsystem plugs in behind the journal through the macro link:
// the recorder receives every line (MacroLink::record) and keeps it while a
// macro is being recorded; the lower layers ask the link whether a macro is
// executing or recording. Until a link is installed no macro is ever active
// and the lines go nowhere.
//
// The reference point (Report Area) and reference cell (Paste Area) are the
// places journal coordinates count from (JournalReference): written lines
// store the place less the reference. The program owns one; the commands
// that write or move it get it passed.

#include <span>
#include <string_view>

#include "support/format.hpp"

// The commands of the journal language, in its fixed order: the kind of a
// line is the command's number.
enum class JournalKind : int {
  Pst = 0,
  In = 1,
  Fnd = 2,
  Pag = 3,
  Xit = 4,
  Rpt = 5,
  Out = 6,
  Fix = 7,
  Cut = 8,
  Flt = 9,
  Wks = 10,
  Dif = 11,
  Csv = 12,
  Slk = 13,
  Fxl = 14,
  Dbf = 15,
  Mrg = 16,
  Div = 17,
  Edt = 18,
  Num = 19,
  Txt = 20,
  Mov = 21,
  Cpy = 22,
  Ins = 23,
  Del = 24,
  Exe = 25,
  Home = 26,
  End = 27,
  Goto = 28,
  Esc = 29,
  Cmark = 30,
  Cmarka = 31,
  Cwidth = 32,
  Beep = 33,
  Step = 34,
  System = 35,
  Run = 36,
};
inline constexpr int kJournalCommands = 37;

// One command of the journal language. A line as written is the word
// (preceded by "$" for an absolute line), then, when the command has
// arguments, a tab and the arguments in the layout `args` (a fmt_print
// format). A command that writes its arguments in more than one layout
// gives the other layouts where it writes them (journal_write_as): the
// input and output lines of the formats are the format table's
// (formats/format_table.hpp).
struct JournalRow {
  JournalKind kind;
  const char* word;       // as written; the player matches it in any case
  const char* args;       // "" when the word stands alone
  bool menu_key;          // kinds 0-24: the word is also a key of the menu shown
  bool absolute = false;  // written with "$": never shifted by the reference
};

// The row of a kind.
const JournalRow& journal_row(JournalKind kind);
// All rows, in kind order.
std::span<const JournalRow> journal_table();

// Writes one line of `kind` with its row's layout of the arguments.
template <class... Args>
void journal_write(JournalKind kind, const Args&... args);
// Writes one line of `kind` with the arguments in `layout` ("" for the word
// alone).
template <class... Args>
void journal_write_as(JournalKind kind, std::string_view layout, const Args&... args);

// A line built in parts (the column markers of a paste, one "%i " each).
class JournalLine {
 public:
  // The word of `kind` and a tab.
  explicit JournalLine(JournalKind kind);
  // Appends `format` filled with `args`.
  template <class... Args>
  void add(std::string_view format, const Args&... args) {
    const FmtArg list[sizeof...(Args) + 1] = {FmtArg(args)..., FmtArg(0)};
    append(format, std::span<const FmtArg>(list, sizeof...(Args)));
  }
  int length() const { return length_; }
  // Writes the line as it stands.
  void write() const;

 private:
  void append(std::string_view format, std::span<const FmtArg> args);
  JournalKind kind_;
  char text_[96];
  int length_ = 0;
};

// ---- the reference point and cell ----

// They matter only while a macro context exists; they are kept whatever the
// state.
struct JournalReference {
  int report_position = 0;  // the reference point: a position and a line
  int report_line = 0;
  int paste_column = 0;  // the reference cell: a column index and a row
  int paste_row = 0;

  void set_report(int position, int line) {
    report_position = position;
    report_line = line;
  }
  void set_paste(int column, int row) {
    paste_column = column;
    paste_row = row;
  }
};

// ---- the macro link ----

// MacroContext modes.
enum : int {
  kMacroExecuting = 2,
  kMacroRecording = 4,
  kMacroPaused = 8,
};

// What the lower layers need from the macro subsystem, installed by it at
// start-up. Every member may be null: no macro then.
struct MacroLink {
  // The current context's mode, 0 when there is none.
  int (*mode)() = nullptr;
  // Sets the current context's mode (0 for the moment while an alert reads
  // the real keyboard). Ignored when there is no context.
  void (*set_mode)(int mode) = nullptr;
  // The executing macro's name and the number of the line being executed.
  std::string_view (*name)() = nullptr;
  int (*line_number)() = nullptr;
  // Ends every executing macro, nested ones included, and resets the state.
  void (*cancel_all)() = nullptr;
  // Receives every journal line; keeps it while a macro is being recorded.
  void (*record)(JournalKind kind, std::string_view line) = nullptr;
  // True while the macro line being replayed counts from the reference (it
  // did not begin with "$"); Goto then adds the reference.
  bool (*relative)() = nullptr;
};

void macro_link_install(const MacroLink& link);
const MacroLink& macro_link();
// The current context's mode; 0 without a macro.
int macro_link_mode();

// ---- implementation of the templates ----

void journal_vwrite(JournalKind kind, std::string_view layout, std::span<const FmtArg> args);

template <class... Args>
void journal_write_as(JournalKind kind, std::string_view layout, const Args&... args) {
  const FmtArg list[sizeof...(Args) + 1] = {FmtArg(args)..., FmtArg(0)};
  journal_vwrite(kind, layout, std::span<const FmtArg>(list, sizeof...(Args)));
}

template <class... Args>
void journal_write(JournalKind kind, const Args&... args) {
  journal_write_as(kind, journal_row(kind).args, args...);
}
