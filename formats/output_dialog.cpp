#include "formats/output_dialog.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "formats/format_table.hpp"
#include "paste/paste_area.hpp"
#include "report/report_file.hpp"
#include "screen/keyboard.hpp"
#include "screen/screen.hpp"
#include "support/charset.hpp"
#include "support/format.hpp"
#include "support/scan.hpp"
#include "ui/journal.hpp"
#include "ui/message_line.hpp"

namespace {

constexpr int kNameMax = 64;
constexpr int kAnswerMax = 80;

void show(const char* text, int n) { message_show(std::string_view(text, static_cast<size_t>(n))); }

template <class... Args>
void alert(const char* format, const Args&... args) {
  // Longer than the line: a batch log gets the whole text (a reason after a
  // long name), the screen what fits.
  char text[200];
  const int n = fmt_print(text, sizeof text, format, args...);
  message_alert(std::string_view(text, static_cast<size_t>(n)));
}

// Reads an answer of at most `max` characters at the end of the message
// line. Returns false for Esc; the text without its carriage return.
bool read_answer(int max, std::string* answer) {
  char buf[kAnswerMax + 1];
  const int count = prompt_line(buf, max + 1);
  if (count == 0) return false;
  answer->assign(buf, static_cast<size_t>(count > 0 ? count - 1 : 0));
  return true;
}

// The answer without leading characters outside "!" .. "~".
std::string_view skip_leading(std::string_view text) {
  while (!text.empty() && (text.front() < '!' || text.front() > '~')) text.remove_prefix(1);
  return text;
}

bool executing_macro() { return macro_link_mode() == kMacroExecuting; }

int lower_key(int key) { return (key >= 'A' && key <= 'Z') ? key + 32 : key; }

// "Record length (default=%i): " until a usable answer. False for Esc.
bool ask_record_length(int* record_length) {
  const int fallback = *record_length;
  for (;;) {
    char text[kMessageWidth + 1];
    show(text, fmt_print(text, sizeof text, "Record length (default=%i): ", fallback));
    std::string answer;
    if (!read_answer(kAnswerMax, &answer)) return false;
    const std::string_view number = skip_leading(answer);
    if (number.empty()) {
      *record_length = fallback;
      return true;
    }
    int16_t value = 0;
    if (fmt_scan(number, "%i", &value) == 1 && value != 0) {
      *record_length = value > 0 ? value : fallback;
      return true;
    }
    alert("Can't set record length to %b", number);
  }
}

// "Field delimiter (default=,): ". False for Esc.
bool ask_delimiter(char* delimiter) {
  message_show("Field delimiter (default=,): ");
  std::string answer;
  if (!read_answer(kAnswerMax, &answer)) return false;
  *delimiter = answer.empty() ? ',' : answer.front();
  return true;
}

// "dBASE II (2) or dBASE III (3): ". False for Esc.
bool ask_dbase_version(int* version) {
  message_show("dBASE II (2) or dBASE III (3): ");
  for (;;) {
    const int key = wait_key();
    if (key == kKeyEsc) return false;
    if (key == '2' || key == '3') {
      *version = key - '0';
      return true;
    }
  }
}

// The question about an existing file (`name` its bytes, `shown` as typed).
// False when the output is cancelled. A file this user may not read still
// exists: it is asked about too.
bool ask_existing(const std::string& name, const std::string& shown, OutputQuestions questions,
                  char* mode) {
  if (::access(name.c_str(), F_OK) != 0) return true;
  char text[kMessageWidth + 1];
  if (questions == OutputQuestions::Dbase) {
    show(text, fmt_print(text, sizeof text, "%p exists: (A)ppend,(R)eplace,(C)reate: ", shown));
    if (!executing_macro()) beep(1);
    for (;;) {
      const int key = lower_key(wait_key());
      if (key == kKeyEsc) return false;
      if (key == 'a' || key == 'r' || key == 'c') {
        *mode = static_cast<char>(key);
        return true;
      }
    }
  }
  if (executing_macro()) return true;
  show(text, fmt_print(text, sizeof text, "%p exists: replace (Y/N)? ", shown));
  beep(1);
  return prompt_yes_no() != 0;
}

// The output journal line, in the layout of the format's row: the region
// less the reference cell, the file name, then the answers to the format's
// extra questions.
void journal_output(const FormatRow& row, const JournalReference& ref, const OutputRequest& r) {
  if (macro_link_mode() == 0) return;
  int answer = 0;
  int mode = 0;
  switch (row.output_questions) {
    case OutputQuestions::None:
      break;
    case OutputQuestions::RecordLength:
      answer = r.record_length;
      break;
    case OutputQuestions::Delimiter:
      answer = static_cast<int>(static_cast<unsigned char>(r.delimiter));
      break;
    case OutputQuestions::Dbase:
      answer = r.dbase_version;
      mode = r.dbase_mode - 32;  // the mode letter in upper case
      break;
  }
  journal_write_as(row.journal, row.output_journal, r.first_column - ref.paste_column,
                   r.first_row - ref.paste_row, r.last_column - ref.paste_column,
                   r.last_row - ref.paste_row, r.shown_name, answer, mode);
}

}  // namespace

std::optional<OpenOutput> output_dialog(PasteArea& area, ReportFormat format) {
  const PastePick& pick = area.pick;
  const FormatRow& row = format_row(format);
  const OutputQuestions questions = row.output_questions;
  OpenOutput out;
  OutputRequest& r = out.request;
  r.format = format;
  r.first_column = pick.first_column;
  r.first_row = pick.first_row;
  r.last_column = pick.last_column;
  r.last_row = pick.last_row;

  char first[2];
  char last[2];
  grid_column_name(std::clamp(r.first_column, 0, kGridColumns - 1), first);
  grid_column_name(std::clamp(r.last_column, 0, kGridColumns - 1), last);
  char text[kMessageWidth + 1];
  show(text, fmt_print(text, sizeof text, "Save %ac%ac%i:%ac%ac%i to %p file: ", first[0], first[1],
                       r.first_row + 1, last[0], last[1], r.last_row + 1, row.name));
  std::string answer;
  if (!read_answer(kNameMax, &answer)) return std::nullopt;
  const size_t b = answer.find_first_not_of(' ');
  if (b == std::string::npos) return std::nullopt;
  r.shown_name = answer.substr(b, answer.find_last_not_of(' ') + 1 - b);
  r.name = text_to_utf8(r.shown_name);

  if (questions == OutputQuestions::Dbase && !ask_dbase_version(&r.dbase_version)) {
    return std::nullopt;
  }
  if (!ask_existing(r.name, r.shown_name, questions, &r.dbase_mode)) return std::nullopt;
  if (questions == OutputQuestions::RecordLength) {
    r.record_length = 0;
    for (int k = r.first_column; k <= r.last_column; ++k)
      r.record_length += grid_column(area.grid, k).width;
    if (!ask_record_length(&r.record_length)) return std::nullopt;
  }
  if (questions == OutputQuestions::Delimiter && !ask_delimiter(&r.delimiter)) {
    return std::nullopt;
  }

  // Appending to or replacing the records of a file starts from a copy of
  // it; any other output from an empty file.
  const bool keep = r.dbase_mode == 'a' || r.dbase_mode == 'r';
  if (!out.file.open(r.name, keep ? OutputStart::CopyOfTarget : OutputStart::Empty)) {
    const OutputFailure failure = out.file.failure();
    if (failure == OutputFailure::Full) {
      alert("Disk file %p full", r.shown_name);
    } else {
      alert(keep || failure == OutputFailure::Read ? "Can't open file %p: %p"
                                                   : "Can't create file %p: %p",
            r.shown_name, std::strerror(out.file.error()));
    }
    return std::nullopt;
  }
  r.fd = out.file.fd();
  journal_output(row, area.reference, r);
  return out;
}

void output_region(PasteArea& area, ReportFormat format) {
  if (!area.pick.exists()) {
    message_alert("OUTPUT needs a picked region");
    return;
  }
  if (std::optional<OpenOutput> out = output_dialog(area, format)) {
    // Anything short of a commit (a short write, a raised error) leaves the
    // target as it was: the new file goes with `out`.
    const OutputRequest& request = out->request;
    const int result = write_output(area.grid, request);
    if (result == kWriteDone && !out->file.commit()) {
      if (out->file.failure() == OutputFailure::Full) {
        alert("Disk file %p full", request.shown_name);
      } else {
        alert("Can't create file %p: %p", request.shown_name, std::strerror(out->file.error()));
      }
    } else if (result == kWriteDone) {
      // Stays on the message line until the next command says something.
      char text[kMessageWidth + 1];
      show(text,
           fmt_print(text, sizeof text, "%p written: %i rows", request.shown_name, request.rows()));
      return;
    }
  }
  message_clear();
}
