// The headless test harness: key scripts, running the program, reading its
// screen dump.

#include "tests/harness/harness.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

namespace {

// The bytes are a string_view rather than a C string because <Esc> ends in a NUL, which a C string
// would lose.
struct NamedKey {
  const char* name;
  std::string_view bytes;
};

// What xterm sends, in its default (normal cursor) mode.
constexpr NamedKey kNamedKeys[] = {
    // editing and control keys
    {"Enter", "\r"},
    {"Esc", std::string_view("\x1b\0", 2)},
    {"Tab", "\t"},
    {"S-Tab", "\x1b[Z"},
    {"BS", "\x7f"},
    {"Space", " "},
    {"Ins", "\x1b[2~"},
    {"Del", "\x1b[3~"},
    {"lt", "<"},
    // cursor keys
    {"Up", "\x1b[A"},
    {"Down", "\x1b[B"},
    {"Right", "\x1b[C"},
    {"Left", "\x1b[D"},
    {"Home", "\x1b[H"},
    {"End", "\x1b[F"},
    {"PgUp", "\x1b[5~"},
    {"PgDn", "\x1b[6~"},
    // with Shift
    {"S-Up", "\x1b[1;2A"},
    {"S-Down", "\x1b[1;2B"},
    {"S-Right", "\x1b[1;2C"},
    {"S-Left", "\x1b[1;2D"},
    {"S-Home", "\x1b[1;2H"},
    {"S-End", "\x1b[1;2F"},
    {"S-PgUp", "\x1b[5;2~"},
    {"S-PgDn", "\x1b[6;2~"},
    // with Ctrl
    {"C-Up", "\x1b[1;5A"},
    {"C-Down", "\x1b[1;5B"},
    {"C-Right", "\x1b[1;5C"},
    {"C-Left", "\x1b[1;5D"},
    {"C-Home", "\x1b[1;5H"},
    {"C-End", "\x1b[1;5F"},
    {"C-PgUp", "\x1b[5;5~"},
    {"C-PgDn", "\x1b[6;5~"},
    // function keys
    {"F1", "\x1bOP"},
    {"F2", "\x1bOQ"},
    {"F3", "\x1bOR"},
    {"F4", "\x1bOS"},
    {"F5", "\x1b[15~"},
    {"F6", "\x1b[17~"},
    {"F7", "\x1b[18~"},
    {"F8", "\x1b[19~"},
    {"F9", "\x1b[20~"},
    {"F10", "\x1b[21~"},
};

// Looks the name up in the table first, then tries the two computed forms, C-a to C-z and xNN.
// Both need exactly three characters, so a longer name such as C-Up can only match through the
// table.
std::string key_bytes(const std::string& name) {
  for (const NamedKey& k : kNamedKeys) {
    if (name == k.name) return std::string(k.bytes);
  }
  if (name.size() == 3 && name[0] == 'C' && name[1] == '-' && name[2] >= 'a' && name[2] <= 'z') {
    // <C-s>: 's' - 'a' is 18, plus 1 gives 19.
    return std::string(1, static_cast<char>(name[2] - 'a' + 1));
  }
  if (name.size() == 3 && name[0] == 'x' && std::isxdigit(static_cast<unsigned char>(name[1])) &&
      std::isxdigit(static_cast<unsigned char>(name[2]))) {
    // Both digits were checked above, so stoi cannot throw: x1b gives 27. Even x00 yields a string
    // of one byte, a NUL.
    return std::string(1, static_cast<char>(std::stoi(name.substr(1), nullptr, 16)));
  }
  throw std::invalid_argument("key script: unknown key <" + name + ">");
}

// Keeps a write to a full pipe from blocking. Otherwise the harness could wait for the child to
// read while the child waits for the harness to empty its output.
void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The monotonic clock, so that setting the system time during a run neither shortens nor extends
// the deadline.
int64_t now_ms() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string temp_base() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

}  // namespace

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Copies text up to a "<", then takes everything up to the next ">" as one key name. A ">" outside
// brackets is ordinary text.
std::string keys_to_bytes(std::string_view script) {
  std::string out;
  size_t i = 0;
  while (i < script.size()) {
    if (script[i] != '<') {
      out += script[i++];
      continue;
    }
    size_t close = script.find('>', i + 1);
    if (close == std::string_view::npos) {
      throw std::invalid_argument("key script: unclosed \"<\" at offset " + std::to_string(i));
    }
    std::string name(script.substr(i + 1, close - i - 1));
    int count = 1;
    size_t star = name.find('*');
    if (star != std::string::npos) {
      std::string n = name.substr(star + 1);
      // Digits only and at most five of them, so stoi stays in range. Down*5 becomes the name Down
      // with count 5; a count of 0 sends nothing.
      if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos || n.size() > 5) {
        throw std::invalid_argument("key script: bad count in <" + name + ">");
      }
      count = std::stoi(n);
      name.resize(star);
    }
    std::string bytes = key_bytes(name);
    for (int k = 0; k < count; ++k) out += bytes;
    i = close + 1;
  }
  return out;
}

// A program that ended without a dump leaves no rows, so a test gets "" here instead of an index
// out of range.
std::string TrawlexResult::line(int row) const {
  return row >= 0 && row < static_cast<int>(screen.size()) ? screen[row] : std::string();
}

std::string TrawlexResult::screen_text() const {
  std::string s;
  for (const std::string& l : screen) s += l + "\n";
  return s;
}

// Works in phases: build the input, start the child, serve its three pipes until both outputs end,
// reap it, then read the dump. One deadline covers both the pipes and the reaping. A bad script or
// a failed setup step adds a test failure and returns the default result, with status -1.
TrawlexResult run_trawlex(const TrawlexRun& run) {
  TrawlexResult result;
  std::string input;
  try {
    input = keys_to_bytes(run.keys);
  } catch (const std::invalid_argument& e) {
    ADD_FAILURE() << e.what();
    return result;
  }
  input += run.raw_input;

  std::string dump_dir = temp_base() + "/trawlex-harness-XXXXXX";
  // mkdtemp replaces the X's in place, so the path is final only after this call.
  if (!mkdtemp(dump_dir.data())) {
    ADD_FAILURE() << "harness: mkdtemp failed: " << std::strerror(errno);
    return result;
  }
  std::string dump_path = dump_dir + "/screen.txt";

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // With close-on-exec the child loses the original descriptors at execv, while the dup2 copies on
  // 0 to 2 stay open. If it kept the write end of its own input, it would never see the end of the
  // keys.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "harness: pipe failed: " << std::strerror(errno);
    return result;
  }
  std::string binary = run.binary.empty() ? TRAWLEX_BINARY : run.binary;
  std::vector<std::string> argv_s = {binary};
  argv_s.insert(argv_s.end(), run.args.begin(), run.args.end());
  // These pointers lead into argv_s, which must not change before execv; the null ends the list.
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // Puts the child in a process group of its own, so that the time-out can kill it together with
    // what it started.
    setpgid(0, 0);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Unset comes before set, so a name in both lists ends up set. The dump path comes last, so
    // the run's own environment cannot redirect it.
    for (const std::string& name : run.unset_env) unsetenv(name.c_str());
    for (const auto& [name, value] : run.env) setenv(name.c_str(), value.c_str(), 1);
    setenv("TRAWLEX_SCREEN_DUMP", dump_path.c_str(), 1);
    // An ignored signal stays ignored across execv, so the default is put back first.
    signal(SIGPIPE, SIG_DFL);
    // The directory changes before execv, so a relative program path is resolved from the new one.
    // _exit leaves without running the test process's exit handlers or flushing its copied
    // buffers.
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(126);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop the child's ends: while it held a write end, the output pipes would never
  // report their end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    ADD_FAILURE() << "harness: fork failed: " << std::strerror(errno);
    return result;
  }
  // Repeated in the parent so that the group exists whichever process runs first.
  setpgid(pid, pid);

  struct sigaction ignore {
  }, old_pipe{};
  ignore.sa_handler = SIG_IGN;
  // Writing to a child that has gone must fail with EPIPE instead of ending the test process. The
  // setting is process-wide, so the old one is restored after the child is reaped.
  sigaction(SIGPIPE, &ignore, &old_pipe);

  int to_child = in_pipe[1];
  set_nonblocking(to_child);
  size_t sent = 0;
  if (input.empty()) {
    close(to_child);
    to_child = -1;
  }
  int from_out = out_pipe[0], from_err = err_pipe[0];
  int64_t deadline = now_ms() + run.timeout_ms;
  // Ends when both outputs are closed. A descendant that still holds one open keeps the loop going
  // until the deadline.
  while (from_out >= 0 || from_err >= 0) {
    struct pollfd fds[3];
    int n = 0;
    int idx_in = -1, idx_out = -1, idx_err = -1;
    // The array is packed anew each round with the pipes still open; an index left at -1 marks one
    // that was not polled.
    if (to_child >= 0) fds[idx_in = n++] = {to_child, POLLOUT, 0};
    if (from_out >= 0) fds[idx_out = n++] = {from_out, POLLIN, 0};
    if (from_err >= 0) fds[idx_err = n++] = {from_err, POLLIN, 0};
    int64_t left = deadline - now_ms();
    if (left <= 0) {
      result.timed_out = true;
      break;
    }
    if (poll(fds, n, static_cast<int>(left)) < 0 && errno != EINTR) break;
    // Also true for an error or hang-up: the write then fails, and the rest of the input is
    // dropped.
    if (idx_in >= 0 && fds[idx_in].revents) {
      ssize_t w = write(to_child, input.data() + sent, input.size() - sent);
      if (w > 0) sent += static_cast<size_t>(w);
      if (w < 0 && errno != EAGAIN && errno != EINTR) sent = input.size();  // the child went
      if (sent >= input.size()) {
        close(to_child);
        to_child = -1;
      }
    }
    char buf[4096];
    for (auto [idx, fd, text] : {std::tuple{idx_out, &from_out, &result.stdout_text},
                                 std::tuple{idx_err, &from_err, &result.stderr_text}}) {
      // One read per ready pipe and round; whatever is left makes the next poll return at once.
      // End of file or a real error closes the pipe and takes it out of the loop.
      if (idx < 0 || !fds[idx].revents) continue;
      ssize_t r = read(*fd, buf, sizeof buf);
      if (r > 0) {
        text->append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(*fd);
        *fd = -1;
      }
    }
  }
  if (to_child >= 0) close(to_child);
  if (from_out >= 0) close(from_out);
  if (from_err >= 0) close(from_err);

  // The streams are closed; wait for the process itself, within the time.
  int status = 0;
  // A process can close its streams and still run on, so this checks every 2 ms instead of
  // blocking beyond the deadline.
  while (!result.timed_out) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) break;
    if (now_ms() >= deadline) {
      result.timed_out = true;
      break;
    }
    struct timespec pause {
      0, 2000000
    };
    nanosleep(&pause, nullptr);
  }
  if (result.timed_out) {
    // The negative number addresses the whole group; the second call reaches the child even if the
    // group was not made. The wait then reaps it, so no zombie remains.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGPIPE, &old_pipe, nullptr);

  // After a time-out the status stays -1, even if the child managed to exit just before the kill;
  // a child that was killed reports SIGKILL as its signal.
  if (WIFEXITED(status) && !result.timed_out) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }

  // Must be read before the directory is removed. A missing dump reads as "" and gives no rows.
  std::string dump = read_file(dump_path);
  std::istringstream lines(dump);
  for (std::string l; std::getline(lines, l);) result.screen.push_back(l);
  std::error_code ec;
  std::filesystem::remove_all(dump_dir, ec);
  return result;
}

// On failure the path is left empty, which tells the destructor that there is nothing to remove.
ScratchDir::ScratchDir() {
  path_ = temp_base() + "/trawlex-test-XXXXXX";
  if (!mkdtemp(path_.data())) {
    ADD_FAILURE() << "ScratchDir: mkdtemp failed: " << std::strerror(errno);
    path_.clear();
  }
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::file(const std::string& name) const { return path_ + "/" + name; }

void ScratchDir::write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::read(const std::string& name) const { return read_file(file(name)); }

std::vector<std::string> dir_entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a directory that cannot be opened gives an empty loop instead of an
  // exception. The order of entries is unspecified, hence the sort.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ScratchDir::names() const { return dir_entries(path_); }

// True for a directory as well as a file; stat follows links, so a dangling link counts as
// missing.
bool ScratchDir::exists(const std::string& name) const {
  struct stat st {};
  return stat(file(name).c_str(), &st) == 0;
}
