// Running one command through the shell and coming back.

#include "ui/shell.hpp"

#include <cstdlib>
#include <string>

#include "tests/ui/ui_fixture.hpp"
#include "ui/message_line.hpp"

namespace {

// MacroLink takes plain function pointers, so the lambdas in SetUp cannot capture and the fake
// macro's state has to be static. It outlives a test, which is why SetUp resets all three members.
struct Macro {
  static int mode;
  static int cancels;
  static std::string first_alert;  // the message line when the alert's wait began
};
int Macro::mode = 0;
int Macro::cancels = 0;
std::string Macro::first_alert;

class RunCommand : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Macro::mode = kMacroExecuting;
    Macro::cancels = 0;
    Macro::first_alert.clear();
    MacroLink link;
    link.mode = [] { return Macro::mode; };
    // Mode 0 arrives just before an alert waits for its key, while the message is still on row 0,
    // columns 8 to 58. Only the first such text is kept, so later alerts cannot overwrite it.
    link.set_mode = [](int m) {
      if (m == 0 && Macro::first_alert.empty())
        Macro::first_alert = video_row_text(0).substr(8, 51);
      Macro::mode = m;
    };
    link.name = [] { return std::string_view("job.tw"); };
    link.line_number = [] { return 3; };
    link.cancel_all = [] { ++Macro::cancels; };
    macro_link_install(link);
    macro_answer() = [] { return 0; };
    // The value is copied because a later setenv may invalidate the pointer. had_ tells an unset
    // variable from an empty one, so TearDown can restore either.
    const char* old = std::getenv("COMSPEC");
    saved_ = old != nullptr ? old : "";
    had_ = old != nullptr;
  }
  void TearDown() override {
    if (had_) {
      setenv("COMSPEC", saved_.c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
    UiTest::TearDown();
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(RunCommand, ErrorStatusIsAlertedAndCancelsTheMacro) {
  setenv("COMSPEC", "/bin/sh", 1);
  type_later("a");
  type_later("b");
  run_command("exit 2", 0);
  // The 39 characters include the blank after the 2, so a longer number such as 20 would not
  // match.
  EXPECT_EQ(Macro::first_alert.substr(0, 39), "Command exit 2 returned error status 2 ");
  EXPECT_EQ(Macro::cancels, 1);
  // The screen was set up and drawn again.
  EXPECT_EQ(cells(3, 0, 8),
            "Pst\xB3"
            "Col\xB3");
}

TEST_F(RunCommand, SuccessSaysNothing) {
  setenv("COMSPEC", "/bin/sh", 1);
  run_command("true", 0);
  EXPECT_EQ(Macro::cancels, 0);
  EXPECT_EQ(Macro::mode, kMacroExecuting);
}

TEST_F(RunCommand, MissingInterpreter) {
  setenv("COMSPEC", "/nonexistent/shell", 1);
  type_later("a");
  type_later("b");
  run_command("true", 0);
  EXPECT_EQ(Macro::first_alert.substr(0, 22), "System file not found ");
  EXPECT_EQ(Macro::cancels, 1);
}

}  // namespace
