// Output files written whole or not at all, through real files in a scratch
// directory: the target keeps its old bytes until the commit, nothing is
// left beside it whatever happens, and links, devices and directories are
// treated as the header says. Every case runs with unnamed new files
// (O_TMPFILE) and with named ones (file systems without them).

#include "storage/output_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/harness.hpp"

namespace {

class OutputFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { output_file_test_named_only(GetParam()); }
  void TearDown() override { output_file_test_named_only(false); }

  static bool put(const OutputFile& f, const std::string& bytes) {
    return ::write(f.fd(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  static unsigned mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  using Names = std::vector<std::string>;

  ScratchDir dir_;
};

TEST_P(OutputFileTest, ANewFileAppearsOnlyAtTheCommit) {
  const mode_t mask = ::umask(022);
  OutputFile f;
  ASSERT_TRUE(f.open(dir_.file("out.csv")));
  ASSERT_TRUE(put(f, "a,b\r\n"));
  EXPECT_FALSE(dir_.exists("out.csv")) << "no target before the commit";
  ASSERT_TRUE(f.commit());
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(dir_.read("out.csv"), "a,b\r\n");
  EXPECT_EQ(dir_.names(), Names{"out.csv"});
  EXPECT_EQ(mode_of(dir_.file("out.csv")), 0644u) << "0666 less the umask";
  ::umask(mask);
}

TEST_P(OutputFileTest, ReplacingKeepsTheOldBytesAndModeUntilTheCommit) {
  dir_.write("out.csv", "old bytes");
  ASSERT_EQ(::chmod(dir_.file("out.csv").c_str(), 0640), 0);
  OutputFile f;
  ASSERT_TRUE(f.open(dir_.file("out.csv")));
  ASSERT_TRUE(put(f, "new"));
  EXPECT_EQ(dir_.read("out.csv"), "old bytes");
  // An unnamed new file is nowhere to be seen; a named one is the one hidden
  // name beside the target.
  const Names before = dir_.names();
  EXPECT_EQ(before.size(), GetParam() ? 2u : 1u);
  if (GetParam() && before.size() == 2) {
    EXPECT_EQ(before[0].rfind(".out.csv.", 0), 0u);
  }
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(dir_.read("out.csv"), "new");
  EXPECT_EQ(mode_of(dir_.file("out.csv")), 0640u) << "the target's permissions";
  EXPECT_EQ(dir_.names(), Names{"out.csv"});
}

// Abandoned explicitly, or dropped on the way out of a failure: the target
// is as it was and nothing is left beside it.
TEST_P(OutputFileTest, WithoutACommitNothingChanges) {
  dir_.write("out.csv", "old bytes");
  {
    OutputFile f;
    ASSERT_TRUE(f.open(dir_.file("out.csv")));
    ASSERT_TRUE(put(f, "half of the new"));
    f.abandon();
    EXPECT_FALSE(f.is_open());
  }
  {
    OutputFile f;
    ASSERT_TRUE(f.open(dir_.file("new.csv")));
    ASSERT_TRUE(put(f, "half"));
    OutputFile moved = std::move(f);
    EXPECT_FALSE(f.is_open());
    EXPECT_TRUE(moved.is_open());
  }
  EXPECT_EQ(dir_.read("out.csv"), "old bytes");
  EXPECT_EQ(dir_.names(), Names{"out.csv"});
}

TEST_P(OutputFileTest, ACopyOfTheTargetStartsWithItsBytes) {
  const std::string big(200000, 'x');
  dir_.write("db.dbf", big + "end");
  OutputFile f;
  ASSERT_TRUE(f.open(dir_.file("db.dbf"), OutputStart::CopyOfTarget));
  char head[3] = {};
  ASSERT_EQ(::read(f.fd(), head, 3), 3) << "positioned at the start";
  EXPECT_EQ(std::string(head, 3), "xxx");
  ASSERT_EQ(::lseek(f.fd(), 0, SEEK_END), 200003);
  ASSERT_TRUE(put(f, "+more"));
  EXPECT_EQ(dir_.read("db.dbf"), big + "end");
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(dir_.read("db.dbf"), big + "end+more");
  EXPECT_EQ(dir_.names(), Names{"db.dbf"});

  OutputFile missing;
  EXPECT_FALSE(missing.open(dir_.file("none.dbf"), OutputStart::CopyOfTarget));
  EXPECT_EQ(missing.failure(), OutputFailure::Read);
}

// A link is followed: the file it names gets the new bytes, the link stays.
TEST_P(OutputFileTest, ALinkedTargetIsReplacedWhereTheLinkPoints) {
  ::mkdir(dir_.file("real").c_str(), 0700);
  dir_.write("real/data.csv", "old");
  ASSERT_EQ(::symlink("real/data.csv", dir_.file("link.csv").c_str()), 0);
  OutputFile f;
  ASSERT_TRUE(f.open(dir_.file("link.csv")));
  ASSERT_TRUE(put(f, "new"));
  ASSERT_TRUE(f.commit());
  struct stat st {};
  ASSERT_EQ(::lstat(dir_.file("link.csv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir_.read("real/data.csv"), "new");
  EXPECT_EQ(dir_entries(dir_.file("real")), Names{"data.csv"});
}

TEST_P(OutputFileTest, TargetsThatCannotBeReplaced) {
  ::mkdir(dir_.file("sub").c_str(), 0700);
  struct Case {
    const char* label;
    std::string path;
    OutputFailure failure;
  } const cases[] = {
      {"a directory", dir_.file("sub"), OutputFailure::Create},
      {"a name ending in /", dir_.file("x/"), OutputFailure::Create},
      {"a directory that does not exist", dir_.file("none/out.csv"), OutputFailure::Create},
  };
  for (const Case& c : cases) {
    OutputFile f;
    EXPECT_FALSE(f.open(c.path)) << c.label;
    EXPECT_EQ(f.failure(), c.failure) << c.label;
    EXPECT_FALSE(f.is_open()) << c.label;
  }
  EXPECT_EQ(dir_.names(), Names{"sub"});
  EXPECT_TRUE(dir_entries(dir_.file("sub")).empty());
}

// A device is written where it is: /dev/null takes everything, /dev/full
// refuses the writes.
TEST_P(OutputFileTest, ADeviceIsWrittenInPlace) {
  OutputFile null_file;
  ASSERT_TRUE(null_file.open("/dev/null"));
  EXPECT_TRUE(put(null_file, "gone"));
  EXPECT_TRUE(null_file.commit());
  OutputFile full;
  ASSERT_TRUE(full.open("/dev/full"));
  EXPECT_FALSE(put(full, "no room"));
  EXPECT_EQ(errno, ENOSPC);
}

INSTANTIATE_TEST_SUITE_P(NewFiles, OutputFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Named") : std::string("Unnamed");
                         });

}  // namespace
