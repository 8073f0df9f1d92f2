// screen_demo: the screen layer alone on a real terminal, for the tmux
// tests of tests/screen. It draws a fixed screen (a frame, attribute
// samples, every PC character of 0xB0-0xDF, names decoded from UTF-8) and
// shows the codes of the keys
// it reads (Ctrl+L clears them) and the state of the mouse. F10 ends it
// with status 0; SIGTERM ends it through the same exit handler.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/settings.hpp"
#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "support/charset.hpp"

namespace {

volatile sig_atomic_t stop_signal = 0;

void on_stop(int sig) { stop_signal = sig; }

void exit_handler() {
  cursor_park();
  keyboard_restore();
  screen_dump_at_exit();
  screen_restore();
  terminal_restore();
}

void text(const std::string& s, int column, int row, int attr) {
  screen_write(s, column, row, attr);
}

void draw() {
  screen_fill(0, 0, 79, 24, ' ', 0x07);
  text("screen demo", 2, 0, 0x0F);
  screen_fill(0, 1, 79, 1, 0xC4, 0x07);
  text("RED", 2, 3, 0x14);
  text("BRT", 8, 3, 0x0F);
  text("REV", 14, 3, attr_reverse(0x03));
  std::string box;
  for (int c = 0xB0; c <= 0xDF; ++c) box += static_cast<char>(c);
  text(box, 2, 5, 0x07);
  text("\x10\x11\x18\x19\x1A\x1B\x1E\x1F\xFA", 2, 6, 0x07);
  // Names in UTF-8, one code each through the run's character table.
  const std::string names = "José Müller Ørsted Štěpán € 12,50 Иван";
  char codes[kScreenColumns];
  const Utf8Decoded d = char_table().decode_utf8(names.data(), static_cast<int>(names.size()),
                                                 codes, 76, true, CodePage::Cp437);
  text(std::string(codes, static_cast<size_t>(d.codes)), 2, 7, 0x07);
  text("keys:", 2, 8, 0x07);
  text("mouse:", 2, 10, 0x07);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-nm") no_mouse = 1;
    if (a == "-dos") output_method = 2;
  }
  platform_init();
  std::atexit(exit_handler);
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);

  screen_init();
  mouse_init();
  keyboard_init();
  draw();
  cursor_set(2, 12);

  std::string keys;
  while (!stop_signal) {
    int code;
    int column, row, buttons;
    bool any = false;
    if (mouse_poll(&column, &row, &buttons)) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%d %d %d   ", column, row, buttons);
      text(buf, 9, 10, 0x07);
      any = true;
    }
    if (key_read(&code)) {
      if (code == kKeyF10) std::exit(0);
      keys = code == 12 ? "" : keys + std::to_string(code) + " ";
      if (keys.size() > 70) keys.erase(0, keys.size() - 70);
      screen_fill(8, 8, 79, 8, ' ', 0x07);
      text(keys, 8, 8, 0x07);
      any = true;
    }
    if (!any) input_wait();
  }
  std::exit(128 + stop_signal);
}
