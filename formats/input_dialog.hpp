#pragma once
// The Input menu's dialog: which file to show in the Report Area, and how.
//
// Each of the seven format keys asks "%p file name: " (the format's name),
// hands a name that cannot be opened to the directory picker, asks the page
// length and the format's own setting (record length for Fixed-length, the
// field delimiter for Delimited) and opens the file as the Report File,
// which writes the journal line that replays the same input. While the
// directory picker is shown every format key is refused with "Press [Esc] to
// undo directory first".

#include <optional>

// Runs the dialog for `format`. Answers 0 when the directory picker took
// over (or already reported an error), else 1.
int input_dialog(int format);

struct InputSettings {
  int page_length = -1;   // negative: the default pagination
  int record_length = 0;  // Fixed-length only
  char delimiter = ',';   // Delimited only
};
// Asks the page length and the format's own setting; nothing when the user
// cancelled with Esc. Bad answers are alerted and asked again.
std::optional<InputSettings> ask_input_settings(int format);

// Installs the seven format keys of the Input menu.
void input_install_commands();
