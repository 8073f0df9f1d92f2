/*
 * Entries gather in a memory block that goes to the end of the file when full, and are read back
 * by byte offset. After setup has stored the path, reset creates or empties the file, appends
 * follow, and finish flushes the block, since reads stop at the bytes already written. The calls
 * share one descriptor, and pread and pwrite take explicit offsets, so the file position plays no
 * part.
 */
#include "formats/sylk_index.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/error_trap.hpp"

namespace {

// Entries held back before a write (48 KiB).
constexpr int kBlockEntries = 4096;

std::string index_path;
// A copy of the path for sylk_index_remove, which must touch no heap.
char path_copy[PATH_MAX];
int fd = -1;
volatile sig_atomic_t created = 0;
uint32_t written = 0;  // bytes in the file
unsigned char block[kBlockEntries * kSylkEntrySize];
int held = 0;  // entries in `block`

void put_le(unsigned char* at, uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
}

uint64_t get_le(const unsigned char* at, int bytes) {
  uint64_t value = 0;
  for (int k = bytes - 1; k >= 0; --k) value = (value << 8) | at[k];
  return value;
}

// A partial write goes on from where it stopped and an interrupted one is repeated; 0 bytes
// written counts as failure, or the loop might never end.
bool write_all(const unsigned char* bytes, size_t count, off_t at) {
  while (count > 0) {
    const ssize_t n = ::pwrite(fd, bytes, count, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

void write_block() {
  if (held == 0) return;
  const size_t bytes = static_cast<size_t>(held) * kSylkEntrySize;
  if (fd < 0 || !write_all(block, bytes, written)) raise_error(kErrWorkFileIo);
  written += static_cast<uint32_t>(bytes);
  held = 0;
}

}  // namespace

void sylk_index_setup(const std::string& path) {
  // This comes before the new path is stored because the unlink goes by path_copy.
  sylk_index_remove();
  index_path = path;
  std::strncpy(path_copy, path.c_str(), sizeof path_copy - 1);
  path_copy[sizeof path_copy - 1] = '\0';
}

const std::string& sylk_index_name() { return index_path; }

bool sylk_index_reset() {
  held = 0;
  written = 0;
  if (fd >= 0) return ::ftruncate(fd, 0) == 0;
  // A path too long for path_copy was cut there and would name another file.
  if (index_path.empty() || index_path.size() >= sizeof path_copy) return false;
  fd = ::open(path_copy, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  created = 1;
  return true;
}

void sylk_index_append(const SylkEntry& entry) {
  if (held == kBlockEntries) write_block();
  unsigned char* at = block + static_cast<size_t>(held) * kSylkEntrySize;
  put_le(at, entry.row, 2);
  put_le(at + 2, entry.column, 2);
  put_le(at + 4, entry.value, 8);
  ++held;
}

uint32_t sylk_index_finish() {
  write_block();
  return written;
}

int sylk_index_read(uint32_t at, SylkEntry* entries, int count) {
  if (at >= written || count <= 0) return 0;
  unsigned char bytes[256 * kSylkEntrySize];
  int done = 0;
  while (done < count && at < written) {
    // Whole entries only: with written 36, at 12 and count 10, want is 2.
    const int want =
        std::min<int>({count - done, 256, static_cast<int>((written - at) / kSylkEntrySize)});
    if (want <= 0) break;
    ssize_t n;
    do {
      n = ::pread(fd, bytes, static_cast<size_t>(want) * kSylkEntrySize, at);
    } while (n < 0 && errno == EINTR);
    // A short read keeps its whole entries and the next round rereads the rest; less than one
    // entry raises.
    if (n < kSylkEntrySize) raise_error(kErrWorkFileIo);
    const int got = static_cast<int>(n / kSylkEntrySize);
    for (int k = 0; k < got; ++k) {
      const unsigned char* e = bytes + static_cast<size_t>(k) * kSylkEntrySize;
      entries[done + k] = {static_cast<uint16_t>(get_le(e, 2)),
                           static_cast<uint16_t>(get_le(e + 2, 2)), get_le(e + 4, 8)};
    }
    done += got;
    at += static_cast<uint32_t>(got) * kSylkEntrySize;
  }
  return done;
}

void sylk_index_remove() {
  if (fd >= 0) ::close(fd);
  fd = -1;
  // A file that was already there made O_EXCL fail, so created is still 0 and it stays.
  if (created) ::unlink(path_copy);
  created = 0;
  held = 0;
  written = 0;
}
