#include "macro/recorder.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/version.hpp"
#include "formats/dir_picker.hpp"
#include "macro/macro_stack.hpp"
#include "macro/player.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "support/charset.hpp"
#include "support/format.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Shows `layout` filled with word 0 of the current context as an alert
// (at most 80 characters), then stops every macro.
// `layout` holds the macro's name as its one %p, or the name and then the
// system's reason for the last failure when `with_reason`.
void fail(const char* layout, bool with_reason = false) {
  char text[120];
  const std::string name(macro_current()->word(0));
  const int n = with_reason ? fmt_print(text, sizeof text, layout, name, std::strerror(errno))
                            : fmt_print(text, sizeof text, layout, name);
  message_alert(std::string_view(text, static_cast<size_t>(n)));
  macro_stop_all();
}

// Writes codes as UTF-8 at the end of the recording; false when not all of
// it was written.
bool write_codes(std::string_view prefix, std::string_view codes, std::string_view suffix) {
  std::string bytes(prefix);
  char_table().append_utf8(codes, &bytes);
  bytes += suffix;
  return macro_file_write(bytes) == static_cast<int64_t>(bytes.size());
}

// "! NAME recorded Mon dd hh:mm:ss yyyy by Trawlex v1.5b": the name is the
// directory picker's search pattern of word 0, which for a name with an
// extension is the name itself. The line is cut before its line end, so it
// always has one.
std::string header(std::string_view word0) {
  std::string prefix;
  std::string pattern;
  dir_pattern(word0, &prefix, &pattern);
  const LocalTime t = local_time();
  char when[24];
  const int w = fmt_print(when, sizeof when, "%p %+02i %+02i:%+02i:%+02i %i",
                          kMonths[(t.month + 11) % 12], t.day, t.hour, t.minute, t.second, t.year);
  char text[98];
  const int n =
      fmt_print(text, sizeof text, "! %p recorded %b by %p %p", prefix + pattern,
                std::string_view(when, static_cast<size_t>(w)), kProgramName, kVersionText);
  return std::string(text, static_cast<size_t>(n));
}

}  // namespace

void recorder_journal_line(JournalKind kind, std::string_view line) {
  MacroContext* c = macro_current();
  if (c == nullptr || c->mode != kMacroRecording) return;
  const std::string indent(static_cast<size_t>(2 * std::max(menu_count() - 1, 0)), ' ');
  const bool blank_after = kind == JournalKind::Pst || kind == JournalKind::Rpt;
  if (!write_codes(indent, line, blank_after ? "\r\n\r\n" : "\r\n")) {
    fail("Can't write macro %p - file full");
    return;
  }
  c->line_number += blank_after ? 2 : 1;
}

void macro_record() {
  MacroContext* c = macro_current();
  if (c != nullptr && c->mode == kMacroRecording) {
    char text[80];
    const int n =
        fmt_print(text, sizeof text, "Macro %p recording complete", std::string(c->word(0)));
    message_show(std::string_view(text, static_cast<size_t>(n)));
    wait_key();
    macro_stop_all();
    return;
  }
  message_show("Macro to record: ");
  char buffer[65];
  const int count = prompt_line(buffer, 64);
  if (count <= 1) {
    message_clear();
    return;
  }
  if (!macro_push(std::string_view(buffer, static_cast<size_t>(count - 1)))) return;
  c = macro_current();
  c->mode = kMacroRecording;
  if (macro_file_readable()) {
    char text[80];
    const int n =
        fmt_print(text, sizeof text, "Macro %p exists - replace (Y/N)? ", std::string(c->word(0)));
    message_show(std::string_view(text, static_cast<size_t>(n)));
    beep(1);
    if (prompt_yes_no() == 0) {
      macro_stop_all();
      return;
    }
  }
  if (!macro_file_create()) {
    fail("Can't create macro %p: %p", true);
    return;
  }
  c->position = 0;
  c->line_start = 0;
  if (!write_codes("", header(c->word(0)), "\r\n")) {
    fail("Can't write macro %p - file full");
    return;
  }
  macro_reference_start();
  message_clear();
}
