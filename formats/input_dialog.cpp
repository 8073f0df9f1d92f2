/*
 * Runs the questions behind an input key, from the file name to the file shown in the Report Area.
 * The key action leads to input_dialog, which opens the typed name first and asks for the settings
 * after that, so a name that fails never reaches the later questions. A name that can't be opened
 * goes to the directory picker, which may take over the screen and end the dialog early. Settings
 * travel in InputSettings to open_report, which shows the file and then writes the journal line.
 */
#include "formats/input_dialog.hpp"

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/dir_picker.hpp"
#include "formats/format_table.hpp"
#include "report/report_area.hpp"
#include "screen/keyboard.hpp"
#include "storage/buffered_file.hpp"
#include "support/format.hpp"
#include "support/scan.hpp"
#include "ui/journal.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

namespace {

constexpr int kNameSize = 65;    // 64 characters and the carriage return
constexpr int kAnswerSize = 81;  // 80 characters and the carriage return

void alert_with(const char* format, std::string_view text) {
  char line[120];
  message_alert(std::string_view(line, fmt_print(line, sizeof line, format, text)));
}

// Shows `prompt` and reads up to size - 1 characters. False for Esc.
bool ask(std::string_view prompt, char* buffer, int size, std::string_view* answer) {
  // The count from prompt_line includes the carriage return: 0 is Esc, 1 a bare Return, and "abc"
  // gives 4 and a view of 3 characters. The view points into the caller's buffer, so the next ask
  // with that buffer overwrites it.
  message_show(prompt);
  const int count = prompt_line(buffer, size);
  *answer = count > 1 ? std::string_view(buffer, count - 1) : std::string_view();
  return count > 0;
}

// Page and record lengths are 16-bit words: a larger number is refused
// rather than wrapped to another length.
constexpr int32_t kMaxSetting = 32767;

bool scan_number(std::string_view text, int32_t* value) {
  return !text.empty() && fmt_scan(text, "%l", value) == 1;
}

std::string_view skip_to_printable(std::string_view text) {
  size_t k = 0;
  while (k < text.size() && (text[k] < '!' || text[k] > '~')) ++k;
  return text.substr(k);
}

}  // namespace

void input_key_action(DirPicker& picker, Window* window, WindowItem* item) {
  // Tested before the key changes state, so a refused key keeps the look it had.
  if ((area_flags() & kAreaPicker) != 0) {
    message_alert("Press [Esc] to undo directory first");
    return;
  }
  const ReportFormat format = format_of_key(item->key).code;
  item_set_state(window, item, kItemPressed);
  const int result = input_dialog(picker, format);
  // The key stays pressed in one case: the dialog answered 0 and the picker is now on screen. A 0
  // without the picker releases it like a 1.
  if (result == 1 || (area_flags() & kAreaPicker) == 0) item_set_state(window, item, kItemNormal);
}

void open_report(ReportArea& area, std::string_view name, int handle, ReportFormat format,
                 int page_length, int record_length, char delimiter) {
  report_show_file(area, name, handle, format, page_length, record_length, delimiter);
  // The descriptor is read after report_show_file, so the journal gets the name and lengths it
  // holds once the file is shown, not the arguments passed in.
  const FormatRow& row = format_row(format);
  const ReportDescriptor& rd = area.file.descriptor;
  int setting = 0;
  switch (row.reader.setting) {
    case ReportSetting::None:
      break;
    case ReportSetting::RecordLength:
      setting = rd.record_length;
      break;
    case ReportSetting::Delimiter:
      setting = delimiter;
      break;
  }
  journal_write_as(row.journal, row.input_journal, rd.shown_name, rd.page_length, setting);
}

int input_dialog(DirPicker& picker, ReportFormat format) {
  char buffer[kNameSize + 1];
  char prompt[80];
  const int prompt_length =
      fmt_print(prompt, sizeof prompt, "%p file name: ", format_row(format).name);
  for (;;) {
    std::string_view answer;
    // Esc and an empty name both end the dialog before a file is opened.
    if (!ask(std::string_view(prompt, prompt_length), buffer, kNameSize, &answer) ||
        answer.empty()) {
      message_clear();
      return 1;
    }
    std::string name;  // the bytes of the typed name
    const int file = report_file_open_typed(picker.report.file, answer, &name);
    if (file < 0) {
      // Zero from dir_pick means it did not take the name on, so the alert follows and the same
      // prompt comes back.
      const int listed = dir_pick(picker, name, format);
      if (listed != 0) {
        message_clear();
        return 0;
      }
      alert_with("File %b not found", answer);
      continue;
    }
    const std::optional<InputSettings> settings = ask_input_settings(format);
    if (!settings) {
      // Until open_report gets the handle it belongs to this function, so Esc at a settings
      // question must close it here.
      bf_close(file);
      message_clear();
      return 1;
    }
    open_report(picker.report, name, file, format, settings->page_length, settings->record_length,
                settings->delimiter);
    message_clear();
    return 1;
  }
}

std::optional<InputSettings> ask_input_settings(ReportFormat format) {
  const FormatRow& row = format_row(format);
  InputSettings settings;
  char buffer[kAnswerSize + 1];
  std::string_view answer;

  int page_length = row.default_page_length;
  for (;;) {
    char prompt[60];
    // A negative length stands for default pagination but is shown as 66. With a row default of
    // -1, Return keeps -1, while typing 66 stores 66.
    const int n = fmt_print(prompt, sizeof prompt,
                            "Page length (default=%i): ", page_length < 0 ? 66 : page_length);
    if (!ask(std::string_view(prompt, n), buffer, kAnswerSize, &answer)) return std::nullopt;
    const std::string_view text = skip_to_printable(answer);
    if (text.empty()) break;
    int32_t value = 0;
    // 40000 is refused and asked again. A negative number passes and becomes -1 below.
    if (scan_number(text, &value) && value <= kMaxSetting) {
      page_length = value;
      break;
    }
    alert_with("Can't set page length to %b", text);
  }
  settings.page_length = page_length < 0 ? -1 : page_length;

  if (row.reader.setting == ReportSetting::RecordLength) {
    for (;;) {
      if (!ask("Record length: ", buffer, kAnswerSize, &answer)) return std::nullopt;
      const std::string_view text = skip_to_printable(answer);
      int32_t value = 0;
      // There is no default here: an empty answer or 0 gets the alert and the question again.
      if (scan_number(text, &value) && value > 0 && value <= kMaxSetting) {
        settings.record_length = value;
        break;
      }
      alert_with("Can't set record length to %b", text);
    }
  }

  if (row.reader.setting == ReportSetting::Delimiter) {
    // The answer is not passed through skip_to_printable, so a blank can be the delimiter.
    // Characters after the first are ignored.
    if (!ask("Field delimiter (default=,): ", buffer, kAnswerSize, &answer)) return std::nullopt;
    settings.delimiter = answer.empty() ? ',' : answer[0];
  }
  return settings;
}
