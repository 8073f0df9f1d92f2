#include "ui/journal.hpp"

#include "ui/macro_link.hpp"

MacroReference macro_reference;

namespace {
JournalSink journal_sink = nullptr;
}  // namespace

void journal_write(JournalKind kind, const char* text, int length) {
  const std::string_view line(text, length > 0 ? static_cast<size_t>(length) : 0);
  if (journal_sink != nullptr) journal_sink(kind, line);
  macro_link_journal(static_cast<int>(kind), line);
}

void journal_set_sink(JournalSink sink) { journal_sink = sink; }

void journal_set_report_reference(int position, int line) {
  macro_reference.report_position = position;
  macro_reference.report_line = line;
}

void journal_set_paste_reference(int column, int row) {
  macro_reference.paste_column = column;
  macro_reference.paste_row = row;
}
