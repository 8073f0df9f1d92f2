// The test harness itself (key scripts, running a program, the time-out),
// and the headless program through it: end of input, the screen dump, keys
// from standard input, alerts on standard error.

#include "tests/harness/harness.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

TEST(KeyScript, NamesBecomeTerminalBytes) {
  struct Case {
    const char* script;
    std::string bytes;
  } cases[] = {
      {"abc", "abc"},
      {"<F7>3<Enter>",
       "\x1b[18~"
       "3\r"},
      {"<F1><F10>", "\x1bOP\x1b[21~"},
      {"<S-Right><C-PgDn><S-Tab>", "\x1b[1;2C\x1b[6;5~\x1b[Z"},
      {"<Esc>[", std::string("\x1b\0[", 3)},
      {"<C-s><C-a><BS>", "\x13\x01\x7f"},
      {"<lt>F1>", "<F1>"},
      {"<Down*3>", "\x1b[B\x1b[B\x1b[B"},
      {"<xfa><x0d>", "\xfa\r"},
      {"é", "\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_to_bytes(c.script), c.bytes) << c.script;
  for (const char* bad : {"<F11>", "<Enter", "<Down*>", "<Down*x>", "<enter>"}) {
    EXPECT_THROW(keys_to_bytes(bad), std::invalid_argument) << bad;
  }
}

TEST(Harness, PassesInputEnvironmentAndDirectoryAndCollectsOutput) {
  ScratchDir dir;
  TrawlexRun run;
  run.binary = "/bin/sh";
  run.args = {
      "-c",
      "cat > got; pwd; echo \"$HARNESS_X\" >&2; echo dump > \"$TRAWLEX_SCREEN_DUMP\"; exit 5"};
  run.env = {{"HARNESS_X", "set"}};
  run.cwd = dir.path();
  run.keys = "<Up>x";
  TrawlexResult r = run_trawlex(run);
  EXPECT_EQ(r.status, 5);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(dir.read("got"), "\x1b[Ax");
  EXPECT_EQ(r.stdout_text, dir.path() + "\n");
  EXPECT_EQ(r.stderr_text, "set\n");
  EXPECT_EQ(r.screen, std::vector<std::string>{"dump"});
}

TEST(Harness, HungProgramIsKilledAtTheTimeOut) {
  TrawlexRun run;
  run.binary = "/bin/sh";
  run.args = {"-c", "sleep 30 & sleep 30"};  // a child keeps the pipes open too
  run.timeout_ms = 300;
  TrawlexResult r = run_trawlex(run);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.status, -1);
}

// ---- the headless program ----

class Headless : public testing::Test {
 protected:
  void SetUp() override {
    if (access(TRAWLEX_BINARY, X_OK) != 0) GTEST_SKIP() << TRAWLEX_BINARY << " is not built";
  }
};

TEST_F(Headless, EndOfInputEndsWithStatus3AndTheDumpHas25Rows) {
  TrawlexRun run;
  TrawlexResult r = run_trawlex(run);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.screen.size(), 25u) << r.screen_text();
  EXPECT_EQ(r.stdout_text, "");  // nothing is drawn headless
}

TEST_F(Headless, XitFromStandardInputEndsWithStatus0) {
  TrawlexRun run;
  run.args = {TRAWLEX_SOURCE_DIR "/examples/sales.prn"};
  run.keys = "<Down><Right><F9>y";
  TrawlexResult r = run_trawlex(run);
  EXPECT_EQ(r.status, 0) << r.stderr_text << r.screen_text();
  EXPECT_EQ(r.stdout_text, "");
}

TEST_F(Headless, AlertsAreEchoedToStandardError) {
  ScratchDir dir;
  TrawlexRun run;
  run.cwd = dir.path();
  run.args = {"Missing-File.prn"};
  TrawlexResult r = run_trawlex(run);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(
      r.stderr_text.find("trawlex: Can't get file Missing-File.prn: No such file or directory\n"),
      std::string::npos)
      << r.stderr_text;
}

// The log gets what the screen shows, as UTF-8: here a name whose byte
// 0x82 is code page 437's e acute.
TEST_F(Headless, AlertsOnStandardErrorAreUtf8OfWhatTheScreenShows) {
  ScratchDir dir;
  TrawlexRun run;
  run.cwd = dir.path();
  run.args = {"Caf\x82 \xc4\xc4.prn"};
  TrawlexResult r = run_trawlex(run);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.stderr_text.find("trawlex: Can't get file Café ──.prn: No such file or directory\n"),
            std::string::npos)
      << r.stderr_text;
}

}  // namespace
