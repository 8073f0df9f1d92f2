/*
 * Writes a replacement file beside its target and swaps it in with a rename. open() resolves
 * links, then chooses between direct writing to a device or FIFO and a new file, unnamed if
 * possible; commit() syncs, names and renames in that order. Failures pass through fail(), which
 * cleans up before it records the cause. The pending table is shared by all objects and the signal
 * path: a slot belongs to one object from the making of its temporary name until that name is
 * renamed or unlinked.
 */
#include "storage/output_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "storage/storage_internal.hpp"

namespace {

// The named new files not yet committed, for the signal path: paths copied
// when the name is made, so that output_file_remove_pending touches no heap.
constexpr int kPendingMax = 8;
// The pointers are volatile so that a handler interrupting this code sees each store as it is
// made.
char* volatile pending[kPendingMax];

// Returns the slot taken, or -1 when all eight are in use or the copy fails; pending_drop ignores
// -1.
int pending_add(const std::string& path) {
  for (int i = 0; i < kPendingMax; ++i) {
    if (pending[i] != nullptr) continue;
    pending[i] = ::strdup(path.c_str());
    return pending[i] != nullptr ? i : -1;
  }
  return -1;
}

void pending_drop(int slot) {
  if (slot < 0) return;
  char* path = pending[slot];
  // Emptied before the free, so a handler running between the two never reads a freed path.
  pending[slot] = nullptr;
  std::free(path);
}

OutputKillPoint kill_at = OutputKillPoint::None;
bool named_only = false;

// SIGKILL cannot be caught, so no destructor or handler tidies up, just as in a crash.
void maybe_killed(OutputKillPoint point) {
  if (kill_at == point) ::raise(SIGKILL);
}

bool no_room(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// "out.txt" gives ".", "/a" gives "/", and "/x/a" gives "/x".
std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME." beside the target, to which six random characters are added; the
// name is cut so that the whole stays a valid file name.
std::string temp_stem(const std::string& target) {
  std::string name = name_of(target);
  // The longest result is 1 + 200 + 1 + 6 = 208 bytes, within the usual limit of 255.
  if (name.size() > 200) name.resize(200);
  const std::string dir = directory_of(target);
  return (dir == "/" ? "/" : dir + "/") + "." + name + ".";
}

// Seeded once per process from the clock and process id; the state carries on between calls, so a
// retry after a collision gets a new name.
std::string random_suffix() {
  static unsigned long state = 0;
  if (state == 0) {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    state = static_cast<unsigned long>(ts.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 16);
  }
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s;
  for (int i = 0; i < 6; ++i) {
    state = state * 6364136223846793005UL + 1442695040888963407UL;
    s += kChars[(state >> 33) % (sizeof kChars - 1)];
  }
  return s;
}

// O_TMPFILE files can be given a name only through /proc/self/fd.
bool can_name_unnamed() { return !named_only && ::access("/proc/self/fd", X_OK) == 0; }

std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Errors are ignored because the target has already been replaced by then and commit cannot take
// that back.
void sync_directory(const std::string& dir) {
  const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  (void)::fsync(d);
  ::close(d);
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

// Drops this object's own uncommitted file first. The descriptor and slot are exchanged for -1, so
// the source's destructor neither closes the file nor unlinks its name.
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this == &other) return *this;
  abandon();
  fd_ = std::exchange(other.fd_, -1);
  target_ = std::move(other.target_);
  temp_ = std::move(other.temp_);
  unnamed_ = other.unnamed_;
  in_place_ = other.in_place_;
  target_exists_ = other.target_exists_;
  pending_slot_ = std::exchange(other.pending_slot_, -1);
  failure_ = other.failure_;
  error_ = other.error_;
  return *this;
}

// The error arrives by value, so the unlink and close in abandon cannot overwrite it.
bool OutputFile::fail(OutputFailure failure, int error) {
  abandon();
  failure_ = failure;
  error_ = error;
  return false;
}

bool OutputFile::open(const std::string& target, OutputStart start) {
  failure_ = OutputFailure::None;
  error_ = 0;
  target_ = target;
  target_exists_ = false;
  if (target.empty() || target.back() == '/') return fail(OutputFailure::Create, EISDIR);

  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      // The file the link names is the one to replace; a link to nothing is
      // itself replaced.
      if (char* real = ::realpath(target.c_str(), nullptr)) {
        target_ = real;
        std::free(real);
      } else if (errno != ENOENT) {
        return fail(OutputFailure::Create, errno);
      }
    }
    // For a link, st now describes the file it leads to; its type, mode and owner steer the rest
    // of open.
    if (::stat(target_.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return fail(OutputFailure::Create, EISDIR);
      target_exists_ = true;
    }
  } else if (errno != ENOENT) {
    return fail(OutputFailure::Create, errno);
  }

  if (start == OutputStart::CopyOfTarget && (!target_exists_ || !S_ISREG(st.st_mode))) {
    return fail(OutputFailure::Read, target_exists_ ? EINVAL : ENOENT);
  }
  if (target_exists_ && !S_ISREG(st.st_mode)) return open_in_place(target_);
  if (!open_new(target_, target_exists_, st.st_mode & 07777, st.st_uid, st.st_gid)) return false;
  return start == OutputStart::CopyOfTarget ? copy_target() : true;
}

// Without a reader, the non-blocking open of a FIFO fails at once. The flag is then cleared so
// that the caller's writes wait normally.
bool OutputFile::open_in_place(const std::string& path) {
  // A FIFO that nobody reads is refused rather than waited for.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(OutputFailure::Create, errno);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  in_place_ = true;
  return true;
}

bool OutputFile::open_new(const std::string& path, bool target_exists, unsigned mode, unsigned uid,
                          unsigned gid) {
  in_place_ = false;
  unnamed_ = false;
  temp_.clear();
  const std::string dir = directory_of(path);
  int fd = -1;
  if (can_name_unnamed()) {
    // The umask applies to 0666 here. For an existing target the file stays private at 0600 until
    // its owner and mode are copied.
    fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, target_exists ? 0600 : 0666);
    if (fd >= 0) {
      unnamed_ = true;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return fail(OutputFailure::Create, errno);
    }
  }
  if (fd < 0) {
    // No unnamed files here: an exclusive name beside the target.
    std::string templ = temp_stem(path) + "XXXXXX";
    const SignalsHeld held;
    fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) return fail(OutputFailure::Create, errno);
    temp_ = templ;
    pending_slot_ = pending_add(temp_);
    // mkostemp creates the file as 0600, so the usual mode is set by hand: umask 022 gives 0644.
    // The umask can only be read by setting it, hence the two calls.
    if (!target_exists) {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      (void)::fchmod(fd, 0666 & ~mask);
    }
  }
  fd_ = fd;
  if (target_exists) {
    // Owner and group first: a change of owner may clear the set-id bits.
    (void)::fchown(fd, uid, gid);
    (void)::fchmod(fd, mode);
  }
  return true;
}

bool OutputFile::copy_target() {
  const int in = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(OutputFailure::Read, errno);
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(in);
      return fail(OutputFailure::Read, e);
    }
    // A write may take fewer bytes than asked, so the rest is retried. A result of 0 counts as a
    // full disk, which keeps the loop from spinning.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(fd_, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        const int e = w < 0 ? errno : ENOSPC;
        ::close(in);
        return fail(no_room(e) ? OutputFailure::Full : OutputFailure::Io, e);
      }
      done += w;
    }
  }
  ::close(in);
  if (::lseek(fd_, 0, SEEK_SET) != 0) return fail(OutputFailure::Io, errno);
  return true;
}

// Gives the unnamed new file a name: the target's own when there is no
// target (one system call, nothing can be left half-done), else a fresh
// name beside it that commit then renames over the target.
bool OutputFile::name_new_file() {
  const std::string from = proc_path(fd_);
  if (!target_exists_) {
    // linkat never overwrites, so an existing name gives EEXIST and falls through to the temporary
    // name and rename.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      unnamed_ = false;
      return true;
    }
    // A file made there meanwhile (or a link to nothing) is replaced.
    if (errno != EEXIST) return fail(OutputFailure::Create, errno);
  }
  const std::string stem = temp_stem(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = stem + random_suffix();
    const SignalsHeld held;
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = name;
      pending_slot_ = pending_add(temp_);
      unnamed_ = false;
      return true;
    }
    if (errno != EEXIST)
      return fail(no_room(errno) ? OutputFailure::Full : OutputFailure::Io, errno);
  }
  return fail(OutputFailure::Io, EEXIST);
}

// Data is synced before the file gets its name, so after a crash the name cannot lead to unwritten
// bytes.
bool OutputFile::commit() {
  if (fd_ < 0) return fail(OutputFailure::Io, EBADF);
  if (in_place_) {
    // The descriptor is given up before the result is checked, so fail cannot close it twice;
    // EINTR counts as closed.
    const int rc = ::close(std::exchange(fd_, -1));
    in_place_ = false;
    if (rc != 0 && errno != EINTR) {
      return fail(no_room(errno) ? OutputFailure::Full : OutputFailure::Io, errno);
    }
    return true;
  }
  maybe_killed(OutputKillPoint::BeforeSync);
  if (::fsync(fd_) != 0 && errno != EINVAL) {
    return fail(no_room(errno) ? OutputFailure::Full : OutputFailure::Io, errno);
  }
  maybe_killed(OutputKillPoint::AfterSync);
  if (unnamed_ && !name_new_file()) return false;
  // Empty when name_new_file linked the target's own name directly; no rename is needed then.
  if (!temp_.empty()) {
    const SignalsHeld held;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      const int e = errno;
      return fail(no_room(e) ? OutputFailure::Full : OutputFailure::Io, e);
    }
    temp_.clear();
    pending_drop(std::exchange(pending_slot_, -1));
  }
  forget();
  maybe_killed(OutputKillPoint::AfterRename);
  sync_directory(directory_of(target_));
  return true;
}

// An unnamed file needs only the close in forget, since the kernel discards it with its last
// descriptor.
void OutputFile::abandon() {
  if (fd_ < 0) return;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  forget();
}

// Releases the slot and descriptor without unlinking, so commit can call it after the rename.
// target_ survives for the directory sync.
void OutputFile::forget() {
  pending_drop(std::exchange(pending_slot_, -1));
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  unnamed_ = false;
  in_place_ = false;
}

// Leaves the slots filled, because free may not be called from a signal handler.
void output_file_remove_pending() {
  for (char* path : pending) {
    if (path != nullptr) ::unlink(path);
  }
}

void output_file_test_kill_at(OutputKillPoint point) { kill_at = point; }

void output_file_test_named_only(bool on) { named_only = on; }
