// Start-up and the way out, through the real program: the command line, the
// fatal start-up path, and the scratch files that every kind of ending must
// remove.

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/harness.hpp"

using ::testing::HasSubstr;

namespace {

std::string sample_report() { return std::string(TRAWLEX_SOURCE_DIR) + "/examples/sales.prn"; }

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  return names;
}

TEST(Startup, UncreatableScratchFileIsFatal) {
  TrawlexRun run;
  run.args = {"-t/nonexistent/dir/", "x"};
  TrawlexResult r = run_trawlex(run);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stderr_text, "\r\nTrawlex: can't create tmp file /nonexistent/dir/trwl.tmp\r\n");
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
  EXPECT_THAT(entries(tmp.path()), ::testing::IsEmpty());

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
    EXPECT_THAT(entries(tmp.path()), ::testing::IsEmpty());
  }
}

// Killed by a terminating signal while it waits for a key: the scratch
// files go too, and the signal is what ends the process. (SIGPIPE comes
// when a batch run's standard error is a pipe whose reader has gone.)
TEST(Startup, ScratchFilesAreRemovedWhenKilled) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE}) {
    SCOPED_TRACE(sig);
    ScratchDir tmp;
    int to_child[2];
    ASSERT_EQ(::pipe(to_child), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(to_child[0], 0);
      ::close(to_child[1]);
      int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      ::setenv("TMPDIR", tmp.path().c_str(), 1);
      ::execl(TRAWLEX_BINARY, "trawlex", sample_report().c_str(), nullptr);
      ::_exit(127);
    }
    ::close(to_child[0]);
    // Wait until start-up has made its scratch directory and files.
    for (int i = 0; i < 200; ++i) {
      std::vector<std::string> e = entries(tmp.path());
      if (e.size() == 1 && entries(tmp.path() + "/" + e[0]).size() >= 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(entries(tmp.path()).size(), 1u);
    ::kill(pid, sig);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    ::close(to_child[1]);
    ASSERT_TRUE(WIFSIGNALED(wstatus));
    EXPECT_EQ(WTERMSIG(wstatus), sig);
    EXPECT_THAT(entries(tmp.path()), ::testing::IsEmpty());
  }
}

}  // namespace
