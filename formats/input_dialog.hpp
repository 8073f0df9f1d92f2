#pragma once
// The Input menu's dialog: which file to show in the Report Area, and how.
//
// Each of the seven format keys asks "%p file name: " (the format's name),
// hands a name that cannot be opened to the directory picker, asks the page
// length and the format's own setting (record length for Fixed-length, the
// field delimiter for Delimited) and opens the file as the Report File,
// which writes the journal line that replays the same input. The name typed
// is text (codes); it opens by its UTF-8 bytes, or by its bytes in the
// 8-bit page (report_file_open_typed); the journal line holds it as text.
// While the
// directory picker is shown every format key is refused with "Press [Esc] to
// undo directory first".

#include <optional>
#include <string_view>

#include "report/report_file.hpp"

class ReportArea;
struct DirPicker;
struct Window;
struct WindowItem;

// Runs the dialog for `format`, in the picker's Report Area. Answers 0 when
// the directory picker took over (or already reported an error), else 1.
int input_dialog(DirPicker& picker, ReportFormat format);

struct InputSettings {
  int page_length = -1;   // negative: the default pagination
  int record_length = 0;  // Fixed-length only
  char delimiter = ',';   // Delimited only
};
// Asks the page length and the format's own setting; nothing when the user
// cancelled with Esc. Bad answers are alerted and asked again.
std::optional<InputSettings> ask_input_settings(ReportFormat format);

// Makes the opened file `handle` the Report File and shows it
// (report_show_file), then writes the input journal line of the format.
// `name` is the bytes the file was opened by.
void open_report(ReportArea& area, std::string_view name, int handle, ReportFormat format,
                 int page_length, int record_length, char delimiter);

// The action of the In menu's key of a format (the key carries the format's
// menu key number): refused while the directory picker is shown, else the
// dialog, with the key shown pressed while it runs and while the directory
// picker it started is shown.
void input_key_action(DirPicker& picker, Window* window, WindowItem* item);
