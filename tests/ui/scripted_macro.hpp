#pragma once
// A fake macro for in-process tests of commands: the journal lines the
// commands write are collected, as while a macro is recorded, and the keys
// their questions and alerts wait for come from a script, where an
// executing macro's keys come from; the message line is noted at each key
// the script gives. A command that asks more than the script holds ends
// the test program with a message.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "screen/input_hooks.hpp"
#include "screen/screen.hpp"
#include "ui/journal.hpp"

namespace scripted_macro {

inline std::vector<std::string>& journal() {
  static std::vector<std::string> lines;
  return lines;
}
inline std::deque<int>& script() {
  static std::deque<int> keys;
  return keys;
}
// The message line at each key the script gave: the questions and alerts.
inline std::vector<std::string>& asked() {
  static std::vector<std::string> lines;
  return lines;
}
// The mode the macro link answers (recording unless a test says otherwise).
inline int& link_mode() {
  static int mode = kMacroRecording;
  return mode;
}

// A MacroLink's record that collects into journal().
inline void record_journal(JournalKind, std::string_view text) { journal().emplace_back(text); }

// Empties the journal, the script and the questions, and installs the link
// and the key source. Requires: app_init (which resets both afterwards).
inline void scripted_macro_install() {
  journal().clear();
  script().clear();
  asked().clear();
  link_mode() = kMacroRecording;
  MacroLink link;
  link.mode = [] { return link_mode(); };
  link.record = record_journal;
  macro_link_install(link);
  input_hooks().macro_executing = [] { return 1; };
  input_hooks().macro_next_key = [](int* code) {
    if (script().empty()) {
      std::fprintf(stderr, "the key script ran out: a command asked more than expected\n");
      std::abort();
    }
    *code = script().front();
    script().pop_front();
    asked().push_back(video_row_text(0));
    return 1;
  };
}

// Queues typed text (each byte a key) and key codes.
inline void type(std::string_view text) {
  for (const char c : text) script().push_back(static_cast<unsigned char>(c));
}
inline void key(int code) { script().push_back(code); }

}  // namespace scripted_macro
