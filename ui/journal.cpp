#include "ui/journal.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// The journal language's commands, in kind order. Rows 0-24 are menu keys:
// on replay their word must begin the label of a key of the menu shown.
constexpr JournalRow kJournalTable[kJournalCommands] = {
    // the menus' commands
    {JournalKind::Pst, "Pst", "%i %i %i %i %p", true},  // or the word alone (no pick)
    {JournalKind::In, "In", "", true},
    {JournalKind::Fnd, "Fnd", "\"%b\" %p", true},  // or "%p" alone: a repeated search
    {JournalKind::Pag, "Pag", "%l%p", true},
    {JournalKind::Xit, "Xit", "", true},
    {JournalKind::Rpt, "Rpt", "", true},
    {JournalKind::Out, "Out", "", true},
    {JournalKind::Fix, "Fix", "", true},
    {JournalKind::Cut, "Cut", "", true},
    // the formats: input and output lines in the format table's layouts
    {JournalKind::Flt, "Flt", "", true},
    {JournalKind::Wks, "Wks", "", true},
    {JournalKind::Dif, "Dif", "", true},
    {JournalKind::Csv, "Csv", "", true},
    {JournalKind::Slk, "Slk", "", true},
    {JournalKind::Fxl, "Fxl", "", true},
    {JournalKind::Dbf, "Dbf", "", true},
    // the Fix and Cut menus
    {JournalKind::Mrg, "Mrg", "%i %i", true},
    {JournalKind::Div, "Div", "%i %i", true},
    {JournalKind::Edt, "Edt", "", true},  // never written; refused on replay
    {JournalKind::Num, "Num", "%p %i %i %i %i", true},
    {JournalKind::Txt, "Txt", "%i %i %i %i", true},
    {JournalKind::Mov, "Mov", "%p%i %i %i %i  %i %i", true},
    {JournalKind::Cpy, "Cpy", "%p%i %i %i %i  %i %i", true},
    {JournalKind::Ins, "Ins", "%p %i %i", true},
    {JournalKind::Del, "Del", "%i %i %i %i", true},
    // commands that are no menu key
    {JournalKind::Exe, "Exe", "%p", false},
    {JournalKind::Home, "Home", "", false},
    {JournalKind::End, "End", "", false},
    {JournalKind::Goto, "Goto", "%b", false, true},
    {JournalKind::Esc, "Esc", "", false},
    {JournalKind::Cmark, "Cmark", "%i ", false},  // one "%i " per marker (JournalLine)
    {JournalKind::Cmarka, "Cmarka", "%i ", false},
    {JournalKind::Cwidth, "Cwidth", "%i %i %i %p", false},
    {JournalKind::Beep, "Beep", "", false},  // hand-written only
    {JournalKind::Step, "Step", "", false},  // hand-written only
    {JournalKind::System, "System", "", false},
    {JournalKind::Run, "Run", "%i %p", false},  // hand-written only
};

// The longest line a command writes fits: a file name of the directory
// picker joined to its path is the longest argument.
constexpr int kLineSize = 400;

MacroLink link;

// Writes the word of `kind` (after "$" for an absolute line) into `text`;
// answers its length.
int put_word(JournalKind kind, char* text, int size) {
  const JournalRow& row = journal_row(kind);
  int n = 0;
  if (row.absolute && n < size) text[n++] = '$';
  const int word = std::min<int>(static_cast<int>(std::strlen(row.word)), size - n);
  std::memcpy(text + n, row.word, static_cast<size_t>(word));
  return n + word;
}

void send(JournalKind kind, std::string_view line) {
  if (link.record != nullptr) link.record(kind, line);
}

}  // namespace

const JournalRow& journal_row(JournalKind kind) {
  const int k = static_cast<int>(kind);
  assert(k >= 0 && k < kJournalCommands && kJournalTable[k].kind == kind);
  return kJournalTable[k];
}

std::span<const JournalRow> journal_table() { return kJournalTable; }

void journal_vwrite(JournalKind kind, std::string_view layout, std::span<const FmtArg> args) {
  char text[kLineSize];
  int n = put_word(kind, text, kLineSize);
  if (!layout.empty() && n < kLineSize) {
    text[n++] = '\t';
    n += fmt_vprint(text + n, kLineSize - n, layout, args);
  }
  send(kind, std::string_view(text, static_cast<size_t>(n)));
}

JournalLine::JournalLine(JournalKind kind) : kind_(kind) {
  length_ = put_word(kind, text_, sizeof text_);
  if (length_ < static_cast<int>(sizeof text_)) text_[length_++] = '\t';
}

void JournalLine::append(std::string_view format, std::span<const FmtArg> args) {
  length_ += fmt_vprint(text_ + length_, static_cast<int>(sizeof text_) - length_, format, args);
}

void JournalLine::write() const {
  send(kind_, std::string_view(text_, static_cast<size_t>(length_)));
}

void macro_link_install(const MacroLink& l) { link = l; }
const MacroLink& macro_link() { return link; }
int macro_link_mode() { return link.mode != nullptr ? link.mode() : 0; }
