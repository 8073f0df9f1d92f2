// Keys typed while a macro runs, on a terminal (captured): a key typed
// ahead is dropped before the next line, Esc offers cancel, resume, step
// and pause before the line runs. A headless run reads no keys ahead, so
// this runs the program's main loop in the test on injected keys.

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "macro/macro_stack.hpp"
#include "macro/player.hpp"
#include "screen/input_hooks.hpp"
#include "screen/keyboard.hpp"
#include "tests/paste/sample_report_fixture.hpp"
#include "tests/report/report_fixture.hpp"
#include "ui/window.hpp"

namespace {

// Esc as a terminal sends it alone, told from a sequence by what follows.
const std::string kEsc("\x1b\0", 2);

// What the user types: one chunk each time the real keyboard is asked while
// a macro context exists (once before each line the macro runs, and at each
// wait), and, once no macro is left, one key of no effect that ends the
// test's loop.
std::deque<std::string> chunks;
bool ended = false;
int (*macro_executing)() = nullptr;

int user_types() {
  const int executing = macro_executing();
  if (executing == 0) {
    if (macro_current() != nullptr && !chunks.empty()) {
      input_inject(chunks.front().data(), static_cast<int>(chunks.front().size()));
      chunks.pop_front();
    } else if (macro_current() == nullptr && !ended) {
      input_inject("5", 1);
      ended = true;
    }
  }
  return executing;
}

class TypedAhead : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    chunks.clear();
    ended = false;
    macro_executing = input_hooks().macro_executing;
    input_hooks().macro_executing = user_types;
    const std::string report = write_file("sales.prn", sample_report());
    write_file("m.tw", "In\r\n  Flt\t" + report + " -1\r\n  Esc\r\nPag\t1 R\r\nPag\t1 R\r\n");
  }

  // Runs the macro through the main loop until no macro is left.
  void run_macro() {
    ASSERT_TRUE(macro_execute(path("m.tw")));
    int select = 0;
    Window* window = window_list();
    WindowItem* item = window->items;
    ASSERT_EQ(run_protected([&] {
                while (macro_current() != nullptr || !ended) {
                  dispatch(&select, &window, &item);
                  item->handler(select, window, item);
                }
              }),
              0);
  }
};

TEST_F(TypedAhead, KeysAreDroppedAndEscThenCancelEndsTheMacro) {
  // A letter before line 2 goes nowhere; Esc before line 5, then c.
  chunks = {"", "x", "", "", kEsc, "c"};
  run_macro();
  EXPECT_EQ(report_file().page.page, 1) << "lines 1-4 ran, line 5 did not";
  EXPECT_TRUE(chunks.empty());
}

TEST_F(TypedAhead, PauseThenCtrlQRunsThePausedLineAndTheRest) {
  // Esc and p before line 4; while paused, Home; then Ctrl+Q.
  chunks = {"", "", "", kEsc, "p", "\x1b[H", "\x11"};
  run_macro();
  EXPECT_EQ(report_file().page.page, 2) << "both Pag lines ran";
  EXPECT_TRUE(chunks.empty());
}

TEST_F(TypedAhead, EscThenResumeRunsTheLine) {
  chunks = {"", "", "", "", kEsc, "r"};
  run_macro();
  EXPECT_EQ(report_file().page.page, 2);
}

}  // namespace
