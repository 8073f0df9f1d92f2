// Child processes, clocks, the environment and directory search.

#include "screen/platform.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "support/charset.hpp"

// Starts and waits for child processes, reads the clocks, and answers questions about files and
// directories through POSIX calls. run_child takes its shell from command_interpreter and holds
// the caller until the child ends. dir_search filters names through wildcard_match, which builds
// on glob_match. The functions keep no state of their own between calls, but run_child changes
// this process's SIGINT and SIGQUIT handling while the child runs and puts it back before
// returning.
extern char** environ;

namespace {

// Bytes of the character at `name`: a UTF-8 sequence, or one byte that
// begins none.
int char_length(const char* name) {
  char32_t ch;
  const int n = utf8_decode_one(name, static_cast<int>(std::strlen(name)), &ch);
  return n > 0 ? n : 1;
}

// "*" and "?" over the whole name ("?" is one character, UTF-8 or not),
// ASCII letters without case.
bool glob_match(const char* name, const char* pattern) {
  // Only the latest star is remembered: star is its place in the pattern, resume the place in the
  // name up to which it has matched.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?') {
      ++pattern;
      name += char_length(name);
    } else if (*pattern && std::tolower(static_cast<unsigned char>(*pattern)) ==
                               std::tolower(static_cast<unsigned char>(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      // On a mismatch the star takes one more character and matching restarts after it. With "*.c"
      // and "a.b.c", the first dot matches but b does not match c, so resume moves on until ".c"
      // fits the end.
      resume += char_length(resume);
      name = resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

}  // namespace

// ---- child processes ----

std::string command_interpreter() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec && *comspec) return comspec;
  const char* shell = std::getenv("SHELL");
  if (shell && *shell) return shell;
  return "/bin/sh";
}

ChildResult run_child(const char* command) {
  ChildResult result;
  std::string shell = command_interpreter();
  char dash_c[] = "-c";
  // A null command leaves only the shell's name in argv, so the shell starts without a command to
  // run.
  char* argv[4] = {shell.data(), nullptr, nullptr, nullptr};
  if (command) {
    argv[1] = dash_c;
    argv[2] = const_cast<char*>(command);
  }

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so without this reset the child would inherit the
  // SIGINT and SIGQUIT settings made below.
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE, SIGCHLD}) {
    sigaddset(&defaults, sig);
  }
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // The keys that interrupt the child must not end this program meanwhile.
  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  // Headless, standard input is the script of keys: the rest of it stays
  // this program's and is never run as the shell's commands.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (headless()) posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, shell.c_str(), &files, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // posix_spawnp returns the error number itself, so rc is examined here and not errno.
    result.start = rc == ENOENT || rc == ENOTDIR  ? ChildStart::NotFound
                   : rc == ENOMEM || rc == EAGAIN ? ChildStart::NoMemory
                                                  : ChildStart::Failed;
  } else {
    int status = 0;
    pid_t w;
    // A signal handled here can interrupt the wait; giving up then would leave the child running
    // and its status uncollected.
    do {
      w = waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    result.start = ChildStart::Ran;
    if (w < 0) {
      result.status = -1;
    } else if (WIFEXITED(status)) {
      result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      // A child killed by signal 9 gives 137, as shells report it.
      result.status = 128 + WTERMSIG(status);
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

// ---- time ----

LocalTime local_time() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  struct tm tm {};
  localtime_r(&secs, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  // Nanoseconds to hundredths, 0-99: 987654321 gives 98.
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  t.weekday = tm.tm_wday;
  return t;
}

int64_t monotonic_ms() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---- environment and files ----

const char* env_get(const char* name) { return std::getenv(name); }

bool wildcard_match(const std::string& name, const std::string& pattern) {
  if (glob_match(name.c_str(), pattern.c_str())) return true;
  // "X.*" also names "X", so "*.*" names every file.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
    std::string stem = pattern.substr(0, pattern.size() - 2);
    // "read*.*" fails on "readme" above for want of a dot, then its stem "read*" matches. Names
    // with a dot get no second chance.
    return name.find('.') == std::string::npos && glob_match(name.c_str(), stem.c_str());
  }
  return false;
}

// Matches are appended to *out in the order readdir gives them, and earlier contents stay. False
// means the directory could not be opened; finding nothing is still true.
bool dir_search(const std::string& directory, const std::string& pattern,
                std::vector<DirEntry>* out) {
  std::string dir = directory.empty() ? "." : directory;
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  std::string prefix = dir;
  if (prefix.back() != '/') prefix += '/';
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !wildcard_match(name, pattern)) continue;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is listed with the target's size
    // and time.
    if (stat((prefix + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    DirEntry entry;
    entry.name = name;
    entry.size = st.st_size;
    entry.mtime = st.st_mtime;
    out->push_back(std::move(entry));
  }
  closedir(d);
  return true;
}

int64_t disk_free(const std::string& path) {
  struct statvfs vfs {};
  std::string p = path.empty() ? "." : path;
  if (statvfs(p.c_str(), &vfs) != 0) {
    // The path may name a file not yet created, so its directory is tried next: "/tmp/new" gives
    // "/tmp", "/new" gives "/", "new" gives ".".
    size_t slash = p.find_last_of('/');
    p = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    if (statvfs(p.c_str(), &vfs) != 0) return -1;
  }
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

std::string current_directory() {
  std::string buf(256, '\0');
  for (;;) {
    if (getcwd(buf.data(), buf.size())) {
      buf.resize(std::char_traits<char>::length(buf.c_str()));
      return buf;
    }
    // ERANGE means the buffer is too small, so it doubles from 256 to 512 and so on; other errors
    // give ".".
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
}
