// Start-up and the way out, through the real program: the command line, the
// fatal start-up path, and the scratch files that every kind of ending must
// remove.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/harness.hpp"

using ::testing::HasSubstr;

namespace {

std::string sample_report() { return std::string(TRAWLEX_SOURCE_DIR) + "/examples/sales.prn"; }

// The program running headless in the background: its standard input a pipe
// that keys() writes a key script into, its output thrown away.
class Background {
 public:
  Background(const std::vector<std::string>& args,
             const std::vector<std::pair<std::string, std::string>>& env,
             const std::string& cwd = "") {
    int to_child[2];
    if (::pipe(to_child) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::close(to_child[1]);
      const int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
      const rlimit no_core{0, 0};  // SIGQUIT would leave a core file
      ::setrlimit(RLIMIT_CORE, &no_core);
      std::vector<char*> argv = {const_cast<char*>("trawlex")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(TRAWLEX_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    keys_fd_ = to_child[1];
  }
  ~Background() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  void keys(const std::string& script) {
    const std::string bytes = keys_to_bytes(script);
    EXPECT_EQ(::write(keys_fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void kill(int sig) { ::kill(pid_, sig); }
  // Ends the keys and waits; the wait status.
  int wait() {
    if (keys_fd_ >= 0) ::close(keys_fd_);
    keys_fd_ = -1;
    int wstatus = 0;
    if (pid_ > 0 && ::waitpid(pid_, &wstatus, 0) == pid_) pid_ = -1;
    return wstatus;
  }
  // Until `path` exists (start-up has got that far); false after 5 s.
  bool wait_for_file(const std::string& path) const {
    struct stat st {};
    for (int i = 0; i < 500; ++i) {
      if (::lstat(path.c_str(), &st) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int keys_fd_ = -1;
};

TEST(Startup, UncreatableScratchFileIsFatal) {
  TrawlexRun run;
  run.args = {"-t/nonexistent/dir/", "x"};
  TrawlexResult r = run_trawlex(run);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stderr_text,
            "\r\nTrawlex: can't create tmp file /nonexistent/dir/trwl.tmp: No such file or "
            "directory\r\n");
}

// The options reach the Report File's settings; the status text shows them
// (a worksheet or a table with the page its text is read in).
TEST(Startup, FormatOptionsChooseFormatAndPageLength) {
  constexpr const char* kWks = "tests/fixtures/interop/wks/quattro-write_L1.wks";
  constexpr const char* kDbf = "tests/fixtures/interop/dbf/wps-write.dbf";
  struct Case {
    std::vector<std::string> options;
    const char* status;
    const char* file = "examples/sales.prn";
  } cases[] = {
      {{}, "(flat:66), Page 1"},
      {{"-pl20"}, "(flat:20), Page 1"},
      {{"-flt"}, "(flat:66), Page 1"},
      {{"-wks"}, "(wks:0:cp850), Page 1", kWks},
      {{"-wks", "-pl20"}, "(wks:20:cp850), Page 1", kWks},
      {{"-dbf", "-wks"}, "(dbf:0:cp850), Page 1", kDbf},
      {{"-wksdbf"}, "(dbf:0:cp850), Page 1", kDbf},
      {{"-csv"}, "(csv:0:,), Page 1"},
      {{"-csv;"}, "(csv:0:;), Page 1"},
      {{"-fxl80"}, "(fixed:0:80), Page 1"},
      {{"-fxl0"}, "(flat:66), Page 1"},
      {{"-nm", "-mono", "-tasmania", "--"}, "(flat:66), Page 1"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& o : c.options) label += o + " ";
    SCOPED_TRACE(label);
    // A short relative name keeps the title whole wherever the clone lives.
    const std::string path = std::string(TRAWLEX_SOURCE_DIR) + "/" + c.file;
    const size_t slash = path.rfind('/');
    TrawlexRun run;
    run.cwd = path.substr(0, slash);
    run.args = c.options;
    run.args.push_back(path.substr(slash + 1));
    TrawlexResult r = run_trawlex(run);
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.line(0), HasSubstr(path.substr(slash + 1) + " " + c.status));
  }
}

// The encoding options: none of them takes another option's place, and each
// reaches the status text of a file that is not plain ASCII.
TEST(Startup, EncodingOptionsChooseHowTheReportIsRead) {
  ScratchDir dir;
  dir.write("latin.prn", "Caf\xe9\n");
  dir.write("utf.prn", "Caf\xc3\xa9\n");
  // Forced UTF-8, the Latin-1 byte is told first: the key answers the alert.
  constexpr const char* kTold = "<Enter>";
  struct Case {
    std::vector<std::string> options;
    const char* file;
    const char* keys;
    const char* status;
  } cases[] = {
      {{}, "latin.prn", "", "(flat:66:cp437), Page 1"},
      {{"-latin1"}, "latin.prn", "", "(flat:66:cp1252), Page 1"},
      {{"-cp1252"}, "latin.prn", "", "(flat:66:cp1252), Page 1"},
      {{"-utf8"}, "latin.prn", kTold, "(flat:66:utf8), Page 1"},
      {{}, "utf.prn", "", "(flat:66:utf8), Page 1"},
      {{"-8bit"}, "utf.prn", "", "(flat:66:cp437), Page 1"},
      {{"-8bit", "-latin1"}, "utf.prn", "", "(flat:66:cp1252), Page 1"},
      {{"-utf8", "-8bit"}, "utf.prn", "", "(flat:66:cp437), Page 1"},
      {{"-nmutf8"}, "latin.prn", kTold, "(flat:66:utf8), Page 1"},
      {{"-csv;", "-latin1"}, "latin.prn", "", "(csv:0:;:cp1252), Page 1"},
      {{"-fxl8", "-8bit"}, "utf.prn", "", "(fixed:0:8:cp437), Page 1"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& o : c.options) label += o + " ";
    SCOPED_TRACE(label + c.file);
    TrawlexRun run;
    run.cwd = dir.path();
    run.args = c.options;
    run.args.push_back(c.file);
    run.keys = c.keys;
    TrawlexResult r = run_trawlex(run);
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.line(0), HasSubstr(std::string(c.file) + " " + c.status));
  }
}

// An unknown option ends the options and is taken as the Report File's name.
TEST(Startup, UnknownOptionIsTheReportFileName) {
  ScratchDir dir;
  dir.write("-zz", "hello\r\n");
  TrawlexRun run;
  run.cwd = dir.path();
  run.args = {"-nm", "-zz"};
  TrawlexResult r = run_trawlex(run);
  EXPECT_EQ(r.status, 3);
  EXPECT_THAT(r.line(0), HasSubstr("-zz (flat:66), Page 1"));
}

// "--help" and "--version" as the whole first argument answer on standard
// output and end at once: no terminal, no scratch files.
TEST(Startup, HelpAndVersionAnswerOnStandardOutput) {
  ScratchDir tmp;
  TrawlexRun run;
  run.env = {{"TMPDIR", tmp.path()}};
  run.args = {"--help", "ignored.prn"};
  TrawlexResult r = run_trawlex(run);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.stdout_text.rfind("Usage: trawlex [options] [report-file]\n", 0), 0u);
  EXPECT_THAT(r.stdout_text, HasSubstr("  -h FILE "));
  EXPECT_EQ(r.stderr_text, "");
  EXPECT_TRUE(r.screen.empty());
  EXPECT_THAT(dir_entries(tmp.path()), ::testing::IsEmpty());

  run.args = {"--version"};
  r = run_trawlex(run);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.stdout_text, "Trawlex v1.5b\n");
}

// Anywhere else, or not exactly, they are read as they always were: an
// option's value, or the name of the Report File.
TEST(Startup, HelpAndVersionChangeNoOption) {
  struct Case {
    std::vector<std::string> args;
    const char* keys;
    const char* alert;
  } cases[] = {
      {{"-h", "--help"}, "<F10> ", "trawlex: Sorry, Help is not available"},
      {{"-h--version"}, "<F10> ", "trawlex: Sorry, Help is not available"},
      {{"-nm", "--help"}, " ", "trawlex: Can't get file --help"},
      {{"--", "--help"}, " ", "trawlex: Can't get file --help"},
      {{"--helpme"}, " ", "trawlex: Can't get file --helpme"},
      {{"-help"}, "<F10> ", "trawlex: Sorry, Help is not available"},  // h with "elp"
      {{"---version"}, " ", "trawlex: Can't get file ---version"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    TrawlexRun run;
    run.cwd = dir.path();
    run.args = c.args;
    run.keys = c.keys;
    const TrawlexResult r = run_trawlex(run);
    EXPECT_EQ(r.status, 3) << c.args.back();
    EXPECT_THAT(r.stderr_text, HasSubstr(c.alert)) << c.args.back();
    EXPECT_EQ(r.stdout_text, "") << c.args.back();
  }
}

TEST(Startup, MissingReportFileIsAlertedAndTheAreaStaysEmpty) {
  ScratchDir dir;
  TrawlexRun run;
  run.cwd = dir.path();
  run.args = {"nosuch.prn"};
  run.keys = " ";
  TrawlexResult r = run_trawlex(run);
  EXPECT_EQ(r.status, 3);
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Can't get file nosuch.prn"));
  EXPECT_THAT(r.line(0), HasSubstr("Press the Hlp-F10 key for Help"));
}

// Every way the program ends leaves the scratch directory as it found it.
TEST(Startup, ScratchFilesAreRemovedWhateverTheEnding) {
  struct Case {
    const char* label;
    std::vector<std::string> options;
    const char* keys;
    int status;
  } cases[] = {
      {"Xit", {}, "<F9>y", 0},
      {"end of keys", {}, "", 3},
      {"prefix, Xit", {"-t@DIR@/x"}, "<F9>y", 0},
      {"prefix, end of keys", {"-t@DIR@/x"}, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir tmp;
    TrawlexRun run;
    run.env = {{"TMPDIR", tmp.path()}};
    for (std::string o : c.options) {
      if (size_t at = o.find("@DIR@"); at != std::string::npos) o.replace(at, 5, tmp.path());
      run.args.push_back(o);
    }
    run.args.push_back(sample_report());
    run.keys = c.keys;
    TrawlexResult r = run_trawlex(run);
    EXPECT_EQ(r.status, c.status);
    EXPECT_THAT(dir_entries(tmp.path()), ::testing::IsEmpty());
  }
}

// Killed by a terminating signal while it waits for a key: the scratch
// files go too, and the signal is what ends the process. (SIGPIPE comes
// when a batch run's standard error is a pipe whose reader has gone.)
TEST(Startup, ScratchFilesAreRemovedWhenKilled) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) {
    SCOPED_TRACE(sig);
    ScratchDir tmp;
    Background copy({sample_report()}, {{"TMPDIR", tmp.path()}});
    // Wait until start-up has made its scratch directory and files.
    for (int i = 0; i < 200; ++i) {
      std::vector<std::string> e = dir_entries(tmp.path());
      if (e.size() == 1 && dir_entries(tmp.path() + "/" + e[0]).size() >= 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(dir_entries(tmp.path()).size(), 1u);
    copy.kill(sig);
    const int wstatus = copy.wait();
    ASSERT_TRUE(WIFSIGNALED(wstatus));
    EXPECT_EQ(WTERMSIG(wstatus), sig);
    EXPECT_THAT(dir_entries(tmp.path()), ::testing::IsEmpty());
  }
}

// With a prefix, the scratch files are made new and readable by their
// owner only (vmem.tmp holds report text).
TEST(Startup, ScratchFilesArePrivate) {
  ScratchDir tmp;
  Background copy({"-t" + tmp.file("x"), sample_report()}, {});
  ASSERT_TRUE(copy.wait_for_file(tmp.file("xvmem.tmp")));
  for (const char* name : {"xtrwl.tmp", "xvmem.tmp"}) {
    struct stat st {};
    ASSERT_EQ(::stat(tmp.file(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  copy.keys("<F9>y");
  EXPECT_EQ(WEXITSTATUS(copy.wait()), 0);
  EXPECT_THAT(tmp.names(), ::testing::IsEmpty());
}

// A name planted where a scratch file goes (a link to someone's file in a
// shared directory, a file of the same name) is refused at start-up and
// left exactly as it was, and so is what it points to.
TEST(Startup, APlantedScratchNameIsRefusedAndLeftAlone) {
  struct Case {
    const char* label;
    const char* name;
    bool link;
  } const cases[] = {
      {"a link at trwl.tmp", "xtrwl.tmp", true},
      {"a link at vmem.tmp", "xvmem.tmp", true},
      {"a file at trwl.tmp", "xtrwl.tmp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir tmp;
    tmp.write("victim", "precious");
    if (c.link) {
      ASSERT_EQ(::symlink(tmp.file("victim").c_str(), tmp.file(c.name).c_str()), 0);
    } else {
      tmp.write(c.name, "someone's");
    }
    const std::vector<std::string> before = tmp.names();
    TrawlexRun run;
    run.args = {"-t" + tmp.file("x"), sample_report()};
    const TrawlexResult r = run_trawlex(run);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.stderr_text, HasSubstr("Trawlex: can't create tmp file " + tmp.file(c.name) +
                                         ": a file of that name exists\r\n"));
    EXPECT_EQ(tmp.names(), before);
    EXPECT_EQ(tmp.read("victim"), "precious");
    if (!c.link) {
      EXPECT_EQ(tmp.read(c.name), "someone's");
    }
  }
}

// A second copy with the same prefix is refused and the first goes on
// undisturbed: its store is whole, its output complete.
TEST(Startup, APrefixInUseIsRefused) {
  const std::string keys = "<F8><F1><F3><F7>out.csv<Enter><Enter><Esc><F9>y";
  ScratchDir alone;
  TrawlexRun solo;
  solo.cwd = alone.path();
  solo.args = {sample_report()};
  solo.keys = keys;
  ASSERT_EQ(run_trawlex(solo).status, 0);
  const std::string expected = alone.read("out.csv");
  ASSERT_GT(expected.size(), 1000u);

  ScratchDir tmp;
  Background first({"-t" + tmp.file("x"), sample_report()}, {}, tmp.path());
  ASSERT_TRUE(first.wait_for_file(tmp.file("xvmem.tmp")));
  TrawlexRun second;
  second.args = {"-t" + tmp.file("x"), sample_report()};
  const TrawlexResult r = run_trawlex(second);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.stderr_text, HasSubstr("Trawlex: can't create tmp file " + tmp.file("xtrwl.tmp") +
                                       ": in use by another running Trawlex\r\n"));
  first.keys(keys);
  EXPECT_EQ(WEXITSTATUS(first.wait()), 0);
  EXPECT_EQ(tmp.read("out.csv"), expected);
  EXPECT_EQ(tmp.names(), std::vector<std::string>{"out.csv"});
}

// A prefix of 4,096 characters makes names too long for the system: start-up
// says so, and the way out removes nothing, not even the file whose name
// is the prefix cut to the system's limit.
TEST(Startup, AVeryLongPrefixIsRefusedAndRemovesNothing) {
  ScratchDir tmp;
  // Directories of at most 250 characters a name, then a file of 200: 4,095
  // characters in all, the longest path the system takes.
  std::string dir = tmp.path();
  size_t left = 4095 - dir.size() - 1 - 200;
  while (left > 0) {
    const size_t name = left > 253 ? 250 : left - 1;
    dir += "/" + std::string(name, 'd');
    left -= name + 1;
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  }
  const std::string victim = dir + "/" + std::string(200, 'v');
  ASSERT_EQ(victim.size(), 4095u);
  {
    std::ofstream out(victim, std::ios::binary);
    out << "precious";
  }
  const std::string prefix = victim + "x";
  ASSERT_EQ(prefix.size(), 4096u);
  TrawlexRun run;
  run.args = {"-t", prefix, sample_report()};
  const TrawlexResult r = run_trawlex(run);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.stderr_text, HasSubstr(prefix + "trwl.tmp: File name too long\r\n"));
  std::ifstream in(victim, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
}

}  // namespace
