#pragma once
// The journal: every command that changes data, position or menus expresses
// itself as one journal line, written through journal_write. While no macro
// is being recorded nothing is written.
//
// Kinds are the command numbers of the journal language. The recorder of
// macro files plugs in behind journal_write through the macro link
// (ui/macro_link.hpp); until it is installed the lines go nowhere.
//
// The reference point (Report Area) and reference cell (Paste Area) are the
// places journal coordinates count from; commands that move there update
// them through journal_set_report_reference / journal_set_paste_reference.

#include <string_view>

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

// Writes one journal line of `kind` when a macro is being recorded.
void journal_write(JournalKind kind, const char* text, int length);
inline void journal_write(JournalKind kind, std::string_view text) {
  journal_write(kind, text.data(), static_cast<int>(text.size()));
}

// Test hook: every line journal_write receives is also passed to `sink`
// (null to stop), whether or not a macro is recording.
using JournalSink = void (*)(JournalKind kind, std::string_view text);
void journal_set_sink(JournalSink sink);

// The reference point and cell. They matter only while a macro context
// exists; the setters store them whatever the state.
struct MacroReference {
  int report_position = 0;
  int report_line = 0;
  int paste_column = 0;
  int paste_row = 0;
};
extern MacroReference macro_reference;
void journal_set_report_reference(int position, int line);
void journal_set_paste_reference(int column, int row);
