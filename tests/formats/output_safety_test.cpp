// An output file is written whole or not at all, through the program with
// its test hooks (tests/hooks/trawlex_test.cpp): killed with SIGKILL at
// every stage of the write and of the commit, ended by SIGTERM, or out of
// room on a full disk, the target is the complete new file or exactly the
// old one, and nothing is left beside it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/harness.hpp"

namespace {

using ::testing::HasSubstr;
using Names = std::vector<std::string>;

std::string sample_report() { return std::string(TRAWLEX_SOURCE_DIR) + "/examples/sales.prn"; }

// The whole sample report pasted and written as out.csv (replacing the
// file there when `replace`), then Xit.
TrawlexResult write_csv(const ScratchDir& dir, bool replace,
                        std::vector<std::pair<std::string, std::string>> env) {
  TrawlexRun run;
  run.binary = TRAWLEX_TEST_BINARY;
  run.cwd = dir.path();
  run.args = {sample_report()};
  run.env = std::move(env);
  run.keys =
      std::string("<F8><F1><F3><F7>out.csv<Enter>") + (replace ? "y" : "") + "<Enter><Esc><F9>y";
  return run_trawlex(run);
}

const std::string kOld = "the old file, which must survive\r\n";

class OutputSafety : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ScratchDir dir;
    ASSERT_EQ(write_csv(dir, false, {}).status, 0);
    complete_ = dir.read("out.csv");
    ASSERT_GT(complete_.size(), 2000u);
  }
  static inline std::string complete_;
};

// SIGKILL after N bytes of the file, for N across the whole file, and at
// each point of the commit: the old file or the whole new one, never a mix,
// and no new file left behind (it has no name until the commit).
TEST_F(OutputSafety, AKillAnywhereLeavesTheOldFileOrTheNewOne) {
  std::vector<std::pair<std::string, std::string>> kills;
  for (size_t n = 0; n <= complete_.size() + 1; n += 149) {
    kills.push_back({"TRAWLEX_TEST_KILL_AFTER", std::to_string(n)});
  }
  for (const char* at : {"before-sync", "after-sync", "after-rename"}) {
    kills.push_back({"TRAWLEX_TEST_KILL_AT", at});
  }
  for (const bool replace : {true, false}) {
    for (const auto& kill : kills) {
      SCOPED_TRACE((replace ? "replacing, " : "new file, ") + kill.first + "=" + kill.second);
      ScratchDir dir;
      if (replace) dir.write("out.csv", kOld);
      const TrawlexResult r = write_csv(dir, replace, {kill});
      const bool at_commit = kill.first == "TRAWLEX_TEST_KILL_AT";
      const bool killed = at_commit || std::stoul(kill.second) < complete_.size();
      const bool done = !killed || kill.second == "after-rename";
      EXPECT_EQ(r.signal, killed ? SIGKILL : 0);
      if (done) {
        EXPECT_EQ(dir.read("out.csv"), complete_);
      } else if (replace) {
        EXPECT_EQ(dir.read("out.csv"), kOld);
      } else {
        EXPECT_FALSE(dir.exists("out.csv"));
      }
      EXPECT_EQ(dir.names(), (replace || done ? Names{"out.csv"} : Names{}));
    }
  }
}

// Where new files must have a name from the start (file systems without
// O_TMPFILE), a terminating signal in the middle of the write removes it.
TEST_F(OutputSafety, ANamedNewFileGoesWithATerminatingSignal) {
  for (const size_t n : {size_t{0}, complete_.size() / 2, complete_.size() - 1}) {
    SCOPED_TRACE(n);
    ScratchDir dir;
    dir.write("out.csv", kOld);
    const TrawlexResult r = write_csv(dir, true,
                                      {{"TRAWLEX_TEST_NAMED_ONLY", "1"},
                                       {"TRAWLEX_TEST_KILL_AFTER", std::to_string(n)},
                                       {"TRAWLEX_TEST_KILL_SIGNAL", std::to_string(SIGTERM)}});
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(dir.read("out.csv"), kOld);
    EXPECT_EQ(dir.names(), Names{"out.csv"});
  }
  ScratchDir dir;
  dir.write("out.csv", kOld);
  ASSERT_EQ(write_csv(dir, true, {{"TRAWLEX_TEST_NAMED_ONLY", "1"}}).status, 0);
  EXPECT_EQ(dir.read("out.csv"), complete_);
  EXPECT_EQ(dir.names(), Names{"out.csv"});
}

// A disk that fills up at any point: "Disk file out.csv full", and the old
// file is as it was, with either kind of new file.
TEST_F(OutputSafety, AFullDiskLeavesTheOldFile) {
  for (const bool named : {false, true}) {
    for (const size_t n : {size_t{0}, size_t{1000}, complete_.size() - 1}) {
      SCOPED_TRACE((named ? "named, " : "unnamed, ") + std::to_string(n));
      ScratchDir dir;
      dir.write("out.csv", kOld);
      std::vector<std::pair<std::string, std::string>> env = {
          {"TRAWLEX_TEST_FULL_AFTER", std::to_string(n)}};
      if (named) env.push_back({"TRAWLEX_TEST_NAMED_ONLY", "1"});
      const TrawlexResult r = write_csv(dir, true, env);
      EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Disk file out.csv full"));
      EXPECT_EQ(dir.read("out.csv"), kOld);
      EXPECT_EQ(dir.names(), Names{"out.csv"});
    }
  }
}

// A real full file system: a small tmpfs in a private mount namespace
// (unshare), where the old file takes part of the room and the new one does
// not fit beside it. Skipped where unprivileged namespaces are not allowed.
TEST_F(OutputSafety, ARealFullFileSystemLeavesTheOldFile) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare -rm)";
  }
  ScratchDir dir;
  ScratchDir out;
  const std::string old(6000, 'o');
  out.write("old.csv", old);
  // In the namespace: mount 8 KiB, put the old file in, write the 3.9 KB
  // output over it (two pages do not fit beside the old file's two), then
  // copy what is there out before the mount goes.
  const std::string script =
      "mount -t tmpfs -o size=8k tmpfs \"$0\" || exit 77; cd \"$0\" && cp \"$1/old.csv\" "
      "\"$0/out.csv\" && "
      "\"$2\" \"$3\"; s=$?; ls -a \"$0\" > \"$1/listing\"; cp \"$0/out.csv\" \"$1/after\"; "
      "exit $s";
  TrawlexRun run;
  run.binary = "/usr/bin/unshare";
  run.cwd = dir.path();
  run.args = {"-rm", "sh", "-c", script, dir.path(), out.path(), TRAWLEX_BINARY, sample_report()};
  run.keys = "<F8><F1><F3><F7>out.csv<Enter>y<Enter><Esc><F9>y";
  const TrawlexResult r = run_trawlex(run);
  if (r.status == 77) GTEST_SKIP() << "tmpfs cannot be mounted here";
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Disk file out.csv full"));
  EXPECT_EQ(out.read("after"), old);
  EXPECT_EQ(out.read("listing"), ".\n..\nout.csv\n");
}

}  // namespace
