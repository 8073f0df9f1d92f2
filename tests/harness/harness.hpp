#pragma once
// The headless test harness: runs build/trawlex with a script of keys and
// hands back what it showed.
//
// The program runs headless (standard output is a pipe, so nothing is drawn)
// with standard input a pipe that carries the key script and is then
// closed; when the keys run out while the program waits for one, it ends
// with status 3. TRAWLEX_SCREEN_DUMP points at a file of the harness, so
// the result holds the 25 rows of video memory at exit. A run that does not
// end within the time-out is killed (with everything it started) and
// reported as timed out, so a hung program fails its test instead of
// hanging it.
//
// Key scripts. Plain text is typed as itself (UTF-8 is sent as UTF-8, which
// the program turns into the PC character set). Names in angle brackets
// stand for the bytes a terminal (xterm) sends for that key:
//
//   <Enter> <Esc> <Tab> <S-Tab> <BS> <Space> <Ins> <Del>
//   <Up> <Down> <Left> <Right> <Home> <End> <PgUp> <PgDn>
//   <S-Up> <S-Down> <S-Left> <S-Right> <S-Home> <S-End> <S-PgUp> <S-PgDn>
//   <C-Left> <C-Right> <C-Up> <C-Down> <C-Home> <C-End> <C-PgUp> <C-PgDn>
//   <F1> ... <F10>
//   <C-a> ... <C-z>      control characters 1-26 (<C-s> is 19, Ctrl+S)
//   <lt>                 a literal "<"
//   <xNN>                the byte with hexadecimal value NN
//   <Name*N>             the key N times, e.g. <Down*5>
//
// Names are case-sensitive as written above; an unknown name, an unclosed
// "<" or a bad count makes keys_to_bytes throw std::invalid_argument (and
// run_trawlex report a test failure). <Esc> is sent as ESC and a NUL: a
// lone ESC followed by "[" or "O" would start a sequence, and the program
// ignores NUL bytes.
//
// Example:
//   TrawlexRun run;
//   run.args = {"report.prn"};
//   run.cwd = dir.path();
//   run.keys = "<F7>3<Enter><F9>y";
//   TrawlexResult r = run_trawlex(run);
//   EXPECT_EQ(r.status, 0);
//   EXPECT_THAT(r.line(0), HasSubstr("..."));

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The bytes a terminal sends for a key script. Throws std::invalid_argument
// naming the bad part.
std::string keys_to_bytes(std::string_view script);

struct TrawlexRun {
  // The program; default the trawlex of this build tree.
  std::string binary;
  // Arguments after the program name.
  std::vector<std::string> args;
  // Environment changes on top of the test's own environment.
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset_env;
  // The key script; `raw_input` bytes are sent after it unchanged.
  std::string keys;
  std::string raw_input;
  // Working directory; empty: the test's own.
  std::string cwd;
  // Killed after this many milliseconds.
  int timeout_ms = 20000;
};

struct TrawlexResult {
  int status = -1;                  // exit status; -1 when ended by a signal or killed
  int signal = 0;                   // the signal that ended it, 0 for none
  bool timed_out = false;           // killed by the harness
  std::vector<std::string> screen;  // the rows of the dump (25 when written)
  std::string stdout_text;
  std::string stderr_text;

  // Row `row` of the dump ("" when there is no such row).
  std::string line(int row) const;
  // The dump as one text, rows ended by "\n".
  std::string screen_text() const;
};

// Runs the program as described above and waits for it (or the time-out).
TrawlexResult run_trawlex(const TrawlexRun& run);

// The bytes of the file at `path` ("" when it cannot be read).
std::string read_file(const std::string& path);

// The names in directory `dir`, sorted ("." and ".." left out); none when
// it cannot be read.
std::vector<std::string> dir_entries(const std::string& dir);

// A private temporary directory, removed with its contents at the end of
// the test's scope.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;
  // Writes (replaces) a file in the directory.
  void write(const std::string& name, std::string_view bytes) const;
  // The bytes of a file in the directory ("" when it cannot be read).
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // The names in the directory, sorted ("." and ".." left out).
  std::vector<std::string> names() const;

 private:
  std::string path_;
};
