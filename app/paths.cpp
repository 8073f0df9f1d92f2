/*
 * Works out where the program's files are and stores the paths in the global settings. build_paths
 * finds the program's directory, chooses the help file, then makes or takes the start of the
 * scratch names. It also prepares the plain C copy that remove_scratch_dir needs, so it must run
 * before that can remove anything.
 */
#include "app/paths.hpp"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/settings.hpp"

namespace {

// A copy of the directory's path for remove_scratch_dir, made once so that
// it touches no heap and no std::string when run from a signal handler.
const char* dir_copy = nullptr;

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string program_directory() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  // readlink writes no terminating zero, so the length has to come from n.
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// `path` with the extension of its last name replaced by `extension`.
std::string with_extension(const std::string& path, const char* extension) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // The dot counts only within the last name: "/tmp/a.b/file" has none there and just gets the
  // extension added.
  const bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has ? path.substr(0, dot) : path) + extension;
}

}  // namespace

void build_paths(const char* help_option, const char* scratch_prefix) {
  exe_dir = program_directory();

  if (help_option) {
    help_path = help_option;
  } else {
    help_path = exe_dir + "trawlx.hlp";
    std::string installed = exe_dir + "../share/trawlex/trawlx.hlp";
    // The help file beside the program wins; if neither exists, that path is kept.
    if (!file_exists(help_path) && file_exists(installed)) help_path = installed;
  }

  std::string prefix;
  if (scratch_prefix) {
    prefix = scratch_prefix;
  } else {
    const char* tmp = ::getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    if (base.back() != '/') base += '/';
    std::string templ = base + "trawlex-XXXXXX";
    // mkdtemp replaces the X's in templ itself, so templ then holds the real name.
    if (::mkdtemp(templ.data())) scratch_dir = templ;
    prefix = templ + "/";
  }
  scratch_path = prefix + "trwl.tmp";
  vmem_path = prefix + "vmem.tmp";
  // Gives "trwl.000" beside "trwl.tmp".
  sylk_index_path = with_extension(scratch_path, ".000");

  // Never freed, so a signal handler can use it at any time.
  if (!scratch_dir.empty() && dir_copy == nullptr) dir_copy = ::strdup(scratch_dir.c_str());
}

void remove_scratch_dir() {
  if (dir_copy != nullptr) ::rmdir(dir_copy);
}
