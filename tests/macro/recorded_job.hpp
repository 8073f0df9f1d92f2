#pragma once
// A job done once by hand in the real program with Ctrl+R recording it as
// job.tw, then job.tw run with "@" in the same directory: the macro must
// hold the command's journal line and the replay must write the same file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness/harness.hpp"

// From the main menu: opens report.prn, picks its whole page and pastes it.
inline constexpr char kPasteReport[] = "<F3><F1>report.prn<Enter><Enter><Esc><F8><F1>";

// `keys` run from the main menu to the end of the program; `line` is the
// start of a line of the macro (after its CR LF); `out` the file the job
// writes, compared byte for byte.
inline void expect_recorded_job_replays(const ScratchDir& dir, const std::string& keys,
                                        const std::string& line, const std::string& out) {
  TrawlexRun run;
  run.cwd = dir.path();
  std::filesystem::remove(dir.file(out));
  std::filesystem::remove(dir.file("job.tw"));
  run.keys = "<C-r>job<Enter>" + keys;
  const TrawlexResult by_hand = run_trawlex(run);
  ASSERT_EQ(by_hand.status, 0) << by_hand.screen_text() << by_hand.stderr_text;
  const std::string written = dir.read(out);
  ASSERT_FALSE(written.empty());
  const std::string macro = dir.read("job.tw");
  EXPECT_THAT(macro, ::testing::HasSubstr("\r\n" + line)) << macro;

  std::filesystem::remove(dir.file(out));
  run.keys.clear();
  run.args = {"@job"};
  const TrawlexResult replay = run_trawlex(run);
  EXPECT_EQ(replay.status, 0) << replay.stderr_text;
  EXPECT_EQ(replay.stderr_text.find("trawlex:"), std::string::npos) << replay.stderr_text;
  EXPECT_EQ(dir.read(out), written) << macro;
}
