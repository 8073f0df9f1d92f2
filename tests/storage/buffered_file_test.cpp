// The buffered file layer through real files: reads, lines, seeks, LRU
// eviction with write-back, the free-space check, direct mode, suspend and
// resume, and the codes of failed transfers.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/storage/storage_fixture.hpp"

namespace {

class BufferedFileTest : public ::testing::Test {
 protected:
  void start(int buffers) {
    bf_set_buffer_budget(buffers);
    got_ = bf_init();
  }
  void TearDown() override {
    bf_set_faults({});
    bf_release();
    bf_set_buffer_budget(kBfDefaultBuffers);
  }
  // A file of n bytes whose byte i is 'a' + i % 23.
  std::string pattern(int n) {
    std::string s(n, ' ');
    for (int i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
  }
  std::string read_all(int file, int count) {
    std::string out(count, '\0');
    const int n = bf_read(file, out.data(), count);
    out.resize(n > 0 ? n : 0);
    return out;
  }

  ScratchDir dir_;
  int got_ = 0;
};

TEST_F(BufferedFileTest, InitObtainsTheBudgetOfBuffers) {
  start(kBfDefaultBuffers);
  EXPECT_EQ(got_, kBfDefaultBuffers);
  EXPECT_FALSE(bf_direct_mode());
}

TEST_F(BufferedFileTest, ReadsAcrossBlocksAndAtTheEnd) {
  start(8);
  const std::string data = pattern(5000);
  dir_.write("r.txt", data);
  const int f = bf_open(dir_.file("r.txt").c_str(), 0);
  ASSERT_GE(f, 0);
  ASSERT_LT(f, kBfFiles);
  struct Case {
    const char* label;
    int64_t at;
    int count;
    int expect;
  };
  const Case cases[] = {
      {"inside one block", 10, 100, 100},
      {"across a block boundary", 2000, 100, 100},
      {"across two boundaries", 100, 4500, 4500},
      {"last block, partly past the end", 4096, 2048, 904},
      {"the last byte", 4999, 10, 1},
      {"at the end", 5000, 10, 0},
      {"beyond the end", 9000, 10, 0},
      {"count 0", 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(bf_seek(f, c.at, 0), f);
    const std::string got = read_all(f, c.count);
    EXPECT_EQ(static_cast<int>(got.size()), c.expect);
    EXPECT_EQ(got, data.substr(std::min<int64_t>(c.at, 5000), c.expect));
  }
  EXPECT_EQ(bf_close(f), 1);
}

TEST_F(BufferedFileTest, ReadLineStopsAfterTheLineFeed) {
  for (int buffers : {8, 3}) {
    SCOPED_TRACE(buffers);
    start(buffers);
    dir_.write("l.txt", "ab\ncdef\n\nxyz");
    const int f = bf_open(dir_.file("l.txt").c_str(), 0);
    ASSERT_GE(f, 0);
    struct Step {
      int count;
      const char* expect;
    };
    // A count ending inside a line returns the count and leaves the position
    // after the bytes read; a line feed inside leaves it just after that.
    const Step steps[] = {{100, "ab\n"}, {2, "cd"},    {100, "ef\n"},
                          {100, "\n"},   {100, "xyz"}, {100, ""}};
    for (const Step& s : steps) {
      std::string buf(s.count, '\0');
      const int n = bf_read_line(f, buf.data(), s.count);
      ASSERT_GE(n, 0);
      EXPECT_EQ(buf.substr(0, n), s.expect);
    }
    bf_close(f);
    TearDown();
  }
}

TEST_F(BufferedFileTest, SeekOriginsAndBadArguments) {
  start(8);
  const int f = bf_create(dir_.file("s.bin").c_str());
  ASSERT_GE(f, 0);
  ASSERT_EQ(bf_write(f, pattern(3000).data(), 3000), 3000);
  struct Case {
    const char* label;
    int64_t offset;
    int origin;
    int result;
    std::string next;  // the two bytes read after the seek
  };
  const std::string p = pattern(3000);
  const Case cases[] = {
      {"from the start", 100, 0, f, p.substr(100, 2)},
      {"from the current position", 1000, 1, f, p.substr(1102, 2)},
      {"backwards from the current position", -4, 1, f, p.substr(1100, 2)},
      {"from the written end", -2, 2, f, p.substr(2998, 2)},
      {"a bad origin", 0, 3, -1, ""},
      {"a position before the start", -1, 0, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(bf_seek(f, c.offset, c.origin), c.result);
    char two[2];
    const int n = bf_read(f, two, 2);
    if (c.result < 0) {
      EXPECT_EQ(n, -1);  // the position is -1 now
    } else {
      EXPECT_EQ(std::string(two, n), c.next);
    }
  }
  EXPECT_EQ(bf_close(f), 1);
}

// The size counts what is written through the layer before it reaches
// the disk, and what another program adds to the file meanwhile.
TEST_F(BufferedFileTest, SizeIsTheFilesOrTheWrittenEnd) {
  start(8);
  const int f = bf_create(dir_.file("z.bin").c_str());
  ASSERT_GE(f, 0);
  EXPECT_EQ(bf_size(f), 0);
  ASSERT_EQ(bf_write(f, pattern(3000).data(), 3000), 3000);
  EXPECT_EQ(bf_size(f), 3000);
  EXPECT_EQ(bf_close(f), 1);
  const int r = bf_open(dir_.file("z.bin").c_str(), 0);
  ASSERT_GE(r, 0);
  EXPECT_EQ(bf_size(r), 3000);
  {
    std::ofstream more(dir_.file("z.bin"), std::ios::binary | std::ios::app);
    more << "12345";
  }
  EXPECT_EQ(bf_size(r), 3005);
  EXPECT_EQ(bf_close(r), 1);
}

TEST_F(BufferedFileTest, BadFileNumbersAreRefused) {
  start(8);
  char b[4] = {};
  for (int bad : {-1, kBfFiles, 2}) {  // 2 is in range but not open
    SCOPED_TRACE(bad);
    EXPECT_EQ(bf_read(bad, b, 4), -1);
    EXPECT_EQ(bf_write(bad, b, 4), -1);
    EXPECT_EQ(bf_read_line(bad, b, 4), -1);
    EXPECT_EQ(bf_seek(bad, 0, 0), -2);
    EXPECT_EQ(bf_size(bad), -1);
    EXPECT_EQ(bf_close(bad), 0);
    EXPECT_EQ(bf_discard(bad), 0);
  }
}

TEST_F(BufferedFileTest, AFifthOpenFileIsRefused) {
  start(8);
  std::vector<int> files;
  for (int i = 0; i < kBfFiles; ++i)
    files.push_back(bf_create(dir_.file("f" + std::to_string(i)).c_str()));
  for (int i = 0; i < kBfFiles; ++i) EXPECT_EQ(files[i], i);
  EXPECT_EQ(bf_create(dir_.file("fifth").c_str()), -1);
  EXPECT_EQ(bf_open(dir_.file("f0").c_str(), 0), -1);
  EXPECT_EQ(bf_open(dir_.file("missing").c_str(), 0), -1);
  EXPECT_EQ(bf_open(dir_.path().c_str(), 0), -1);  // a directory
  ASSERT_EQ(mkfifo(dir_.file("pipe").c_str(), 0600), 0);
  EXPECT_EQ(bf_open(dir_.file("pipe").c_str(), 0), -1);  // and without waiting for a writer
  bf_close(files[1]);
  EXPECT_EQ(bf_open(dir_.file("f0").c_str(), 0), 1);
}

// A scratch file is made new, private and locked, in both modes; a name that
// exists (a file, a link planted where the file would go) is refused and left
// as it was, and only what bf_create made is ever unlinked.
TEST_F(BufferedFileTest, ScratchFilesAreNewPrivateAndLocked) {
  for (const int buffers : {8, 2}) {  // buffered, then direct mode
    SCOPED_TRACE(buffers);
    ScratchDir dir;
    start(buffers);
    dir.write("victim", "keep");
    dir.write("taken.tmp", "keep too");
    ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("link.tmp").c_str()), 0);
    for (const char* name : {"taken.tmp", "link.tmp"}) {
      errno = 0;
      EXPECT_EQ(bf_create(dir.file(name).c_str()), -1) << name;
      EXPECT_EQ(errno, EEXIST) << name;
      EXPECT_FALSE(bf_in_use(dir.file(name).c_str())) << name;
    }
    EXPECT_EQ(dir.read("victim"), "keep");
    EXPECT_EQ(dir.read("taken.tmp"), "keep too");

    const int a = bf_create(dir.file("a.tmp").c_str());
    const int b = bf_create(dir.file("b.tmp").c_str());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("a.tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(bf_in_use(dir.file("a.tmp").c_str()));
    EXPECT_FALSE(bf_in_use(dir.file("victim").c_str()));

    const int opened = bf_open(dir.file("taken.tmp").c_str(), 0);
    ASSERT_GE(opened, 0);
    EXPECT_EQ(bf_delete(opened), 1) << "closed, not unlinked";
    EXPECT_EQ(bf_delete(a), 1);
    EXPECT_FALSE(dir.exists("a.tmp"));
    bf_unlink_created();  // the signal path: b.tmp only
    EXPECT_FALSE(dir.exists("b.tmp"));
    bf_close(b);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"link.tmp", "taken.tmp", "victim"}));
    TearDown();
  }
}

TEST_F(BufferedFileTest, LeastRecentlyUsedBlockIsEvictedAndWrittenBackFirst) {
  start(4);
  const int f = bf_create(dir_.file("lru.bin").c_str());
  ASSERT_GE(f, 0);
  // Blocks 0..3 fill the four buffers; touching block 0 makes block 1 the
  // least recently used, so block 4 evicts it (written back first).
  for (int b = 0; b < 4; ++b) {
    ASSERT_EQ(bf_seek(f, b * 2048, 0), f);
    ASSERT_EQ(bf_write(f, std::string(2048, char('0' + b)).data(), 2048), 2048);
  }
  EXPECT_EQ(dir_.read("lru.bin").size(), 0u);  // nothing on disk yet
  char c;
  ASSERT_EQ(bf_seek(f, 0, 0), f);
  ASSERT_EQ(bf_read(f, &c, 1), 1);
  const long writes = bf_os_writes();
  ASSERT_EQ(bf_seek(f, 4 * 2048, 0), f);
  ASSERT_EQ(bf_write(f, "4", 1), 1);
  EXPECT_EQ(bf_os_writes(), writes + 1);
  const std::string disk = dir_.read("lru.bin");
  ASSERT_EQ(disk.size(), 2u * 2048);
  EXPECT_EQ(disk.substr(2048), std::string(2048, '1'));  // block 1 went out
  // Block 0 is still buffered: reading it again costs no transfer.
  const long reads = bf_os_reads();
  ASSERT_EQ(bf_seek(f, 10, 0), f);
  ASSERT_EQ(bf_read(f, &c, 1), 1);
  EXPECT_EQ(c, '0');
  EXPECT_EQ(bf_os_reads(), reads);
  // Block 1 comes back from the file.
  ASSERT_EQ(bf_seek(f, 2048 + 5, 0), f);
  ASSERT_EQ(bf_read(f, &c, 1), 1);
  EXPECT_EQ(c, '1');
  EXPECT_EQ(bf_os_reads(), reads + 1);
  EXPECT_EQ(bf_close(f), 1);
  std::string want;
  for (int b = 0; b < 4; ++b) want += std::string(2048, char('0' + b));
  EXPECT_EQ(dir_.read("lru.bin"), want + "4");
}

TEST_F(BufferedFileTest, TwoFilesSharingFewerBuffersThanBlocksKeepTheirBytes) {
  start(5);
  const int a = bf_create(dir_.file("a.bin").c_str());
  const int b = bf_create(dir_.file("b.bin").c_str());
  std::string want_a, want_b;
  for (int i = 0; i < 40; ++i) {
    const std::string pa(1500, char('A' + i % 26)), pb(700, char('a' + i % 26));
    ASSERT_EQ(bf_write(a, pa.data(), 1500), 1500);
    ASSERT_EQ(bf_write(b, pb.data(), 700), 700);
    want_a += pa;
    want_b += pb;
  }
  ASSERT_EQ(bf_seek(a, 0, 0), a);
  ASSERT_EQ(bf_seek(b, 0, 0), b);
  EXPECT_EQ(read_all(a, 60000), want_a);
  EXPECT_EQ(read_all(b, 60000), want_b);
  // A change still in a buffer is written by bf_close, dropped by
  // bf_discard.
  ASSERT_EQ(bf_seek(a, 0, 0), a);
  ASSERT_EQ(bf_seek(b, 0, 0), b);
  ASSERT_EQ(bf_write(a, "new", 3), 3);
  ASSERT_EQ(bf_write(b, "new", 3), 3);
  bf_close(a);
  bf_discard(b);
  EXPECT_EQ(dir_.read("a.bin"), "new" + want_a.substr(3));
  EXPECT_EQ(dir_.read("b.bin"), want_b);
}

TEST_F(BufferedFileTest, GrowthBeyondTheFreeSpaceIsRefusedBeforeAnythingIsWritten) {
  start(8);
  const int f = bf_create(dir_.file("full.bin").c_str());
  ASSERT_GE(f, 0);
  BfFaultPlan plan;
  plan.free_space = 3000;
  bf_set_faults(plan);
  ASSERT_EQ(bf_write(f, pattern(2500).data(), 2500), 2500);
  // 2500 + 600 would exceed 3000 bytes not yet on disk: refused.
  EXPECT_EQ(bf_write(f, pattern(600).data(), 600), 0);
  EXPECT_EQ(bf_seek(f, 0, 2), f);  // the written end did not move
  char c;
  EXPECT_EQ(bf_read(f, &c, 1), 0);
  // Writing inside what is already written is never refused, even with no
  // free space at all.
  plan.free_space = 0;
  bf_set_faults(plan);
  ASSERT_EQ(bf_seek(f, 100, 0), f);
  EXPECT_EQ(bf_write(f, "XYZ", 3), 3);
  EXPECT_EQ(bf_write(f, pattern(2400).data(), 2400), 0);  // past 2500: growth
  bf_set_faults({});
  bf_close(f);
  std::string want = pattern(2500);
  want.replace(100, 3, "XYZ");
  EXPECT_EQ(dir_.read("full.bin"), want);
}

TEST_F(BufferedFileTest, FewerThanFourBuffersRunsInDirectMode) {
  start(3);
  EXPECT_EQ(got_, 3);
  EXPECT_TRUE(bf_direct_mode());
  EXPECT_EQ(bf_init(), 1);  // again: at once
  const int f = bf_create(dir_.file("d.bin").c_str());
  ASSERT_GE(f, 0);
  EXPECT_NE(fcntl(f, F_GETFD), -1);  // an operating-system descriptor
  const long writes = bf_os_writes();
  EXPECT_EQ(bf_write(f, "hello world", 11), 11);
  EXPECT_EQ(bf_os_writes(), writes + 1);  // straight through
  EXPECT_EQ(dir_.read("d.bin"), "hello world");
  EXPECT_EQ(bf_seek(f, 6, 0), 0);
  char b[5];
  EXPECT_EQ(bf_read(f, b, 5), 5);
  EXPECT_EQ(std::string(b, 5), "world");
  EXPECT_EQ(bf_seek(f, 0, 7), -1);
  EXPECT_EQ(bf_suspend(), 0);
  EXPECT_EQ(bf_resume(), 0);
  EXPECT_EQ(bf_close(f), 1);
}

TEST_F(BufferedFileTest, NoBufferAtAllFailsInit) {
  start(0);
  EXPECT_EQ(got_, 0);
}

TEST_F(BufferedFileTest, SuspendWritesBackAndKeepsPositions) {
  start(8);
  const int f = bf_create(dir_.file("sus.bin").c_str());
  ASSERT_EQ(bf_write(f, pattern(5000).data(), 5000), 5000);
  ASSERT_EQ(bf_seek(f, 1234, 0), f);
  EXPECT_EQ(bf_suspend(), 1);
  EXPECT_EQ(dir_.read("sus.bin"), pattern(5000));  // everything on disk
  EXPECT_EQ(bf_resume(), 8);
  EXPECT_EQ(read_all(f, 4), pattern(5000).substr(1234, 4));
  // A resume that obtains nothing refuses transfers until a later one works.
  EXPECT_EQ(bf_suspend(), 1);
  bf_set_buffer_budget(0);
  EXPECT_EQ(bf_resume(), -1);
  char c;
  EXPECT_EQ(bf_read(f, &c, 1), kBfErrBlockRead);
  bf_set_buffer_budget(8);
  EXPECT_EQ(bf_resume(), 8);
  EXPECT_EQ(read_all(f, 4), pattern(5000).substr(1238, 4));
  bf_close(f);
}

TEST_F(BufferedFileTest, AShortWriteBackGives200AndLosesNothing) {
  start(4);
  const int f = bf_create(dir_.file("sw.bin").c_str());
  for (int b = 0; b < 4; ++b)
    ASSERT_EQ(bf_write(f, std::string(2048, char('0' + b)).data(), 2048), 2048);
  BfFaultPlan plan;
  plan.writes_before_fault = 0;
  bf_set_faults(plan);
  // Block 4 needs block 0's buffer; its write-back falls short.
  EXPECT_EQ(bf_write(f, "4", 1), kBfErrWriteBack);
  // The block stays buffered and dirty: the next attempt writes it.
  EXPECT_EQ(bf_write(f, "4", 1), 1);
  EXPECT_EQ(bf_seek(f, 0, 0), f);
  EXPECT_EQ(read_all(f, 2048), std::string(2048, '0'));
  bf_close(f);
  std::string want;
  for (int b = 0; b < 4; ++b) want += std::string(2048, char('0' + b));
  EXPECT_EQ(dir_.read("sw.bin"), want + "4");
}

TEST_F(BufferedFileTest, AFailingReadGives201AndIsTriedAgain) {
  start(4);
  dir_.write("fr.bin", pattern(6000));
  const int f = bf_open(dir_.file("fr.bin").c_str(), 0);
  BfFaultPlan plan;
  plan.reads_before_fault = 1;  // block 0 reads, block 2 fails
  bf_set_faults(plan);
  char b[10];
  EXPECT_EQ(bf_read(f, b, 10), 10);
  ASSERT_EQ(bf_seek(f, 4096, 0), f);
  EXPECT_EQ(bf_read(f, b, 10), kBfErrBlockRead);
  // The failed block is not taken for the end of the file: it is read
  // again and delivers its bytes.
  ASSERT_EQ(bf_seek(f, 4096, 0), f);
  EXPECT_EQ(read_all(f, 10), pattern(6000).substr(4096, 10));
  bf_close(f);
}

TEST_F(BufferedFileTest, SuspendKeepsABufferWhoseWriteBackFails) {
  start(8);
  const int f = bf_create(dir_.file("keep.bin").c_str());
  ASSERT_EQ(bf_write(f, pattern(3000).data(), 3000), 3000);
  BfFaultPlan plan;
  plan.writes_before_fault = 0;
  bf_set_faults(plan);
  EXPECT_EQ(bf_suspend(), 1);
  EXPECT_EQ(bf_resume(), 8);
  ASSERT_EQ(bf_seek(f, 0, 0), f);
  EXPECT_EQ(read_all(f, 3000), pattern(3000));
  bf_close(f);
  EXPECT_EQ(dir_.read("keep.bin"), pattern(3000));
}

}  // namespace
