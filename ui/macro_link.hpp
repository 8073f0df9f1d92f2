#pragma once
// The few things the menus, the message line and the shell need from the
// macro subsystem, installed by it at start-up. Until then no macro is ever
// active and journal words go nowhere.

#include <string_view>

// MacroContext modes.
enum : int {
  kMacroExecuting = 2,
  kMacroRecording = 4,
  kMacroPaused = 8,
};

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
  // journal_write (kind, text): one journal line while recording.
  void (*journal_write)(int kind, std::string_view text) = nullptr;
};

void macro_link_install(const MacroLink& link);
const MacroLink& macro_link();

// Convenience over the link.
int macro_link_mode();  // 0 without a macro
void macro_link_journal(int kind, std::string_view text);
