// The buffered file layer.
//
// State:
//
//   slots[0..3]   FileSlot: descriptor (-1 = free), position, written end
//                 (highest end offset written since open), disk end (highest
//                 end offset known on disk from write-backs), room end (the
//                 written end the last free-space answer allows without
//                 asking again).
//   head .. tail  every BlockBuffer in recency order, most recent at head.
//   buckets       (file, block) -> buffer, so a look-up need not walk the
//                 list; it finds exactly what a walk from the head would.
//
// Invariants:
//   B1  A buffer with file >= 0 names an open slot and is in the bucket
//       chain of (file, block); a buffer with file -1 is in no chain.
//   B2  No two buffers hold the same (file, block).
//   B3  0 <= valid <= 2048; bytes valid..2047 of a buffer are zero, so a
//       block grown by a write past the end of a file never carries stale
//       bytes to disk.
//   B4  A dirty buffer holds bytes not yet on disk; they reach the file only
//       through write_back (eviction, close, suspend).
//   B5  In direct mode the list is empty and file numbers are descriptors.
//   B6  `created` names exactly the open files that bf_create made, each
//       with its path; nothing else is ever unlinked here.
//
// Block transfers use preadv/pwrite at block * 2048, which is what a seek
// followed by a read or write of the block does. A miss on the block right
// after the last one read from the same file reads up to kReadAhead blocks
// in one transfer (a file read through in order costs one system call per
// 64 KB, not per block); with fewer than 128 buffers it reads fewer.

#include "storage/buffered_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "storage/storage_internal.hpp"

namespace {

struct BlockBuffer {
  BlockBuffer* next = nullptr;  // towards the tail (less recently used)
  BlockBuffer* prev = nullptr;
  BlockBuffer* chain = nullptr;  // next buffer in the same bucket
  int file = -1;
  bool dirty = false;
  int32_t block = 0;
  unsigned char* memory = nullptr;
  int valid = 0;
};

struct FileSlot {
  int handle = -1;
  int64_t position = 0;
  int64_t written_end = 0;
  int64_t disk_end = 0;
  int64_t room_end = 0;
  int32_t next_miss = -1;   // the block after the last one read from the file
  int64_t opened_size = 0;  // the file's size when it was opened
  bool created = false;     // by bf_create: every byte on disk came through here
};

// Growth a free-space answer covers before the file system is asked again.
constexpr int64_t kRoomAhead = 1 << 20;
// Blocks one transfer reads when misses follow each other through a file
// (at most a quarter of the buffers).
constexpr int kReadAhead = 32;

FileSlot slots[kBfFiles];
BlockBuffer* head = nullptr;
BlockBuffer* tail = nullptr;
int buffer_count = 0;
std::vector<BlockBuffer*> buckets;
bool direct = false;
bool initialised = false;
int budget = kBfDefaultBuffers;

// The open files bf_create made (B6): file number and path, for bf_delete
// and the signal path. Paths are copied when the file is made, so the signal
// path touches no heap.
struct CreatedFile {
  int file = -1;
  char* path = nullptr;
};
constexpr int kCreatedMax = 2 * kBfFiles;
CreatedFile created[kCreatedMax];

CreatedFile* created_entry(int file) {
  for (CreatedFile& c : created)
    if (c.path != nullptr && c.file == file) return &c;
  return nullptr;
}

bool remember_created(int file, const char* name) {
  for (CreatedFile& c : created) {
    if (c.path != nullptr) continue;
    const size_t n = std::strlen(name);
    char* path = new (std::nothrow) char[n + 1];
    if (path == nullptr) return false;
    std::memcpy(path, name, n + 1);
    c.file = file;
    c.path = path;
    return true;
  }
  return false;
}

// The file is closed: it stays where it is, and is no longer ours to remove.
void forget_created(int file) {
  if (CreatedFile* c = created_entry(file)) {
    delete[] c->path;
    *c = CreatedFile{};
  }
}

BfFaultPlan faults;
bool faults_tripped = false;  // a persistent fault has fired
long os_reads = 0;
long os_writes = 0;

// ---- Operating-system transfers with the test's fault plan ----

bool fault_due(long& before_fault) {
  if (faults_tripped) return true;
  if (before_fault < 0) return false;
  if (before_fault > 0) {
    --before_fault;
    return false;
  }
  before_fault = -1;
  if (faults.persistent) faults_tripped = true;
  return true;
}

// Reads up to n bytes at offset (or at the descriptor's position when
// offset < 0); the count read, -1 on failure.
long os_read(int fd, void* buffer, long n, int64_t offset) {
  ++os_reads;
  if (fault_due(faults.reads_before_fault)) {
    errno = EIO;
    return -1;
  }
  long done = 0;
  while (done < n) {
    ssize_t r = offset >= 0 ? pread(fd, static_cast<char*>(buffer) + done, n - done, offset + done)
                            : read(fd, static_cast<char*>(buffer) + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += r;
  }
  return done;
}

// Reads up to k whole blocks at offset into the buffers' memory in one
// transfer (a few when the system delivers less); the bytes read, fewer than
// k * 2048 only at the end of the file; -1 on failure. Counts as one read.
long os_read_blocks(int fd, BlockBuffer* const* buffers, int k, int64_t offset) {
  ++os_reads;
  if (fault_due(faults.reads_before_fault)) {
    errno = EIO;
    return -1;
  }
  iovec iov[kReadAhead];
  for (int i = 0; i < k; ++i) iov[i] = {buffers[i]->memory, static_cast<size_t>(kBfBlockSize)};
  const long total = static_cast<long>(k) * kBfBlockSize;
  long done = 0;
  int first = 0;
  while (done < total) {
    ssize_t r = preadv(fd, iov + first, k - first, offset + done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += r;
    while (first < k && r >= static_cast<ssize_t>(iov[first].iov_len)) {
      r -= static_cast<ssize_t>(iov[first].iov_len);
      ++first;
    }
    if (first < k) {
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + r;
      iov[first].iov_len -= static_cast<size_t>(r);
    }
  }
  return done;
}

// Writes n bytes as os_read reads them; the count written (short on
// failure), -1 when nothing could be written.
long os_write(int fd, const void* buffer, long n, int64_t offset) {
  ++os_writes;
  if (fault_due(faults.writes_before_fault)) n /= 2;  // a short write
  long done = 0;
  while (done < n) {
    ssize_t w = offset >= 0
                    ? pwrite(fd, static_cast<const char*>(buffer) + done, n - done, offset + done)
                    : write(fd, static_cast<const char*>(buffer) + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += w;
  }
  return done == 0 && n > 0 ? -1 : done;
}

int64_t free_bytes(int fd) {
  if (faults.free_space >= 0) return faults.free_space;
  struct statvfs st;
  if (fstatvfs(fd, &st) != 0) return 0;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

// ---- The recency list and the buckets ----

void unlink_buffer(BlockBuffer* b) {
  (b->prev ? b->prev->next : head) = b->next;
  (b->next ? b->next->prev : tail) = b->prev;
  b->prev = b->next = nullptr;
}

void push_head(BlockBuffer* b) {
  b->prev = nullptr;
  b->next = head;
  (head ? head->prev : tail) = b;
  head = b;
}

void push_tail(BlockBuffer* b) {
  b->next = nullptr;
  b->prev = tail;
  (tail ? tail->next : head) = b;
  tail = b;
}

BlockBuffer*& bucket_of(int file, int32_t block) {
  uint32_t h = (static_cast<uint32_t>(block) * 2654435761u) ^ static_cast<uint32_t>(file);
  return buckets[h & (buckets.size() - 1)];
}

void chain_insert(BlockBuffer* b) {
  BlockBuffer*& first = bucket_of(b->file, b->block);
  b->chain = first;
  first = b;
}

void chain_remove(BlockBuffer* b) {
  for (BlockBuffer** p = &bucket_of(b->file, b->block); *p; p = &(*p)->chain) {
    if (*p == b) {
      *p = b->chain;
      b->chain = nullptr;
      return;
    }
  }
}

BlockBuffer* find_buffer(int file, int32_t block) {
  for (BlockBuffer* b = bucket_of(file, block); b; b = b->chain)
    if (b->file == file && b->block == block) return b;
  return nullptr;
}

void free_buffer_slot(BlockBuffer* b) {
  if (b->file >= 0) chain_remove(b);
  b->file = -1;
  b->dirty = false;
  b->valid = 0;
}

// Writes a dirty buffer's valid bytes to its file. false when they could not
// all be written; the buffer is then left as it was (B4).
bool write_back(BlockBuffer* b) {
  FileSlot& s = slots[b->file];
  int64_t offset = static_cast<int64_t>(b->block) * kBfBlockSize;
  if (os_write(s.handle, b->memory, b->valid, offset) != b->valid) return false;
  s.disk_end = std::max(s.disk_end, offset + b->valid);
  b->dirty = false;
  return true;
}

// Appends up to `count` new buffers at the tail; returns how many were made.
int obtain_buffers(int count) {
  int got = 0;
  for (; got < count; ++got) {
    auto* b = new (std::nothrow) BlockBuffer;
    if (b == nullptr) break;
    b->memory = static_cast<unsigned char*>(std::calloc(1, kBfBlockSize));
    if (b->memory == nullptr) {
      delete b;
      break;
    }
    push_tail(b);
  }
  buffer_count += got;
  return got;
}

void give_back(BlockBuffer* b) {
  free_buffer_slot(b);
  unlink_buffer(b);
  std::free(b->memory);
  delete b;
  --buffer_count;
}

void give_back_all() {
  while (head) give_back(head);
}

bool bad_file(int file) { return file < 0 || file >= kBfFiles || slots[file].handle < 0; }

// Makes the block of the file's position resident and most recent.
// Returns the buffer, or null with *code set to -200 / -201.
BlockBuffer* make_resident(int file, int* code) {
  FileSlot& s = slots[file];
  auto block = static_cast<int32_t>(s.position / kBfBlockSize);
  if (head != nullptr && head->file == file && head->block == block) return head;
  if (BlockBuffer* b = find_buffer(file, block)) {
    if (b != head) {
      unlink_buffer(b);
      push_head(b);
    }
    return b;
  }
  // A miss right after the block before it reads the blocks after it too,
  // up to the first one resident, in the same transfer.
  // Never past the end the file had or has been given: a file that grows
  // block by block reads nothing ahead.
  const int64_t end_block = (std::max(s.opened_size, s.disk_end) + kBfBlockSize - 1) / kBfBlockSize;
  int wanted = 1;
  if (s.next_miss == block) {
    wanted = static_cast<int>(std::clamp<int64_t>(end_block - block, 1, buffer_count / 4));
    wanted = std::min(wanted, kReadAhead);
  }
  // The buffers come from the tail; reading ahead passes over dirty ones
  // (it writes nothing back) and stops at a block already resident.
  BlockBuffer* taken[kReadAhead];
  int k = 0;
  int passed = 0;
  for (BlockBuffer* next = tail; k < wanted && next != nullptr;) {
    if (k > 0 && find_buffer(file, block + k) != nullptr) break;
    BlockBuffer* b = next;
    next = b->prev;
    if (k > 0 && b->dirty) {
      if (++passed > wanted) break;
      continue;
    }
    if (b->dirty && !write_back(b)) {
      *code = kBfErrWriteBack;
      return nullptr;
    }
    free_buffer_slot(b);
    unlink_buffer(b);
    push_head(b);  // out of the way; placed below
    taken[k++] = b;
  }
  if (k == 0) {
    *code = kBfErrBlockRead;
    return nullptr;
  }
  // A file this layer created holds nothing on disk past what it wrote back.
  const int64_t at = static_cast<int64_t>(block) * kBfBlockSize;
  const long got = s.created && at >= s.disk_end ? 0 : os_read_blocks(s.handle, taken, k, at);
  if (got < 0) {
    // The buffers stay free, so the next touch of the block reads it again
    // instead of taking the failed read for the end of the file.
    for (int i = 0; i < k; ++i) {
      std::memset(taken[i]->memory, 0, kBfBlockSize);
      unlink_buffer(taken[i]);
      push_tail(taken[i]);
    }
    *code = kBfErrBlockRead;
    return nullptr;
  }
  // The blocks read ahead go to the head in reverse order, so the block
  // asked for is the most recent; those past the end of the file stay free.
  for (int i = k; i-- > 0;) {
    BlockBuffer* b = taken[i];
    const long valid = std::clamp<long>(got - static_cast<long>(i) * kBfBlockSize, 0, kBfBlockSize);
    std::memset(b->memory + valid, 0, kBfBlockSize - valid);
    unlink_buffer(b);
    if (i > 0 && valid == 0) {
      push_tail(b);
      continue;
    }
    b->file = file;
    b->block = block + i;
    b->valid = static_cast<int>(valid);
    chain_insert(b);
    push_head(b);
  }
  s.next_miss = block + k;
  return head;
}

int open_slot(int fd, int64_t size, bool created) {
  for (int i = 0; i < kBfFiles; ++i) {
    if (slots[i].handle < 0) {
      slots[i] = FileSlot{fd, 0, 0, 0, 0, -1, size, created};
      return i;
    }
  }
  return -1;
}

int first_free_slot() {
  for (int i = 0; i < kBfFiles; ++i)
    if (slots[i].handle < 0) return i;
  return -1;
}

int close_file(int file, bool write_dirty) {
  if (file < 0 || file >= kBfFiles) return 0;
  if (slots[file].handle < 0) return 0;
  for (BlockBuffer* b = head; b; b = b->next) {
    if (b->file != file) continue;
    if (write_dirty && b->dirty) write_back(b);  // result ignored: the file is going
    free_buffer_slot(b);
  }
  ::close(slots[file].handle);
  slots[file] = FileSlot{};
  forget_created(file);
  return 1;
}

}  // namespace

int bf_init() {
  if (direct) return 1;
  if (initialised) return buffer_count;
  for (FileSlot& s : slots) s = FileSlot{};
  std::size_t n = 16;
  while (n < static_cast<std::size_t>(budget) * 2) n *= 2;
  buckets.assign(n, nullptr);
  int got = obtain_buffers(budget);
  if (got < 4) {
    give_back_all();
    direct = true;
    return got;
  }
  initialised = true;
  return got;
}

void bf_release() {
  if (!direct) {
    for (int i = 0; i < kBfFiles; ++i) close_file(i, true);
    give_back_all();
  }
  initialised = false;
  direct = false;
}

int bf_open(const char* name, int access_mode) {
  if (!direct && first_free_slot() < 0) return -1;
  // Only regular files: a directory is no file, and a pipe or device would
  // block (opened without waiting, so that a pipe cannot hold the open).
  int flags = (access_mode & 7) == 0 ? O_RDONLY : O_RDWR;
  int fd = ::open(name, flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return direct ? fd : open_slot(fd, static_cast<int64_t>(st.st_size), false);
}

int bf_create(const char* name) {
  if (!direct && first_free_slot() < 0) {
    errno = EMFILE;
    return -1;
  }
  // O_EXCL: a name that exists is refused, a symbolic link included (it is
  // not followed); O_NOFOLLOW says the same for older systems' sake.
  const SignalsHeld held;
  const int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // The lock only tells other copies that the file is in use; a file system
  // without locks still gets its file.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  const int file = direct ? fd : open_slot(fd, 0, true);
  if (!remember_created(file, name)) {
    ::unlink(name);
    ::close(fd);
    if (!direct) slots[file] = FileSlot{};
    errno = ENOMEM;
    return -1;
  }
  return file;
}

bool bf_in_use(const char* name) {
  struct stat st;
  if (::lstat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool in_use = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    in_use = errno == EWOULDBLOCK;
  }
  ::close(fd);
  return in_use;
}

int bf_close(int file) {
  if (direct) {
    forget_created(file);
    ::close(file);
    return 1;
  }
  return close_file(file, true);
}

int bf_discard(int file) {
  if (direct) {
    forget_created(file);
    ::close(file);
    return 1;
  }
  return close_file(file, false);
}

int bf_delete(int file) {
  if (!direct && bad_file(file)) return 0;
  // Unlinked while still open and locked, so no other copy can find the
  // name free and unlocked in between.
  if (const CreatedFile* c = created_entry(file)) ::unlink(c->path);
  return bf_discard(file);
}

void bf_unlink_created() {
  for (const CreatedFile& c : created)
    if (c.path != nullptr) ::unlink(c.path);
}

namespace {

// bf_read and bf_read_line on a buffered file: up to `count` bytes block by
// block, to the first line feed when `line` says so (each block is searched
// for it before its bytes are copied: a line costs its own length, not
// `count`).
int read_blocks(int file, void* buffer, int count, bool line) {
  if (bad_file(file)) return -1;
  FileSlot& s = slots[file];
  if (s.position < 0) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  int delivered = 0;
  while (delivered < count) {
    int code = 0;
    BlockBuffer* b = make_resident(file, &code);
    if (b == nullptr) return code;
    int o = static_cast<int>(s.position % kBfBlockSize);
    if (o >= b->valid) break;  // end of file
    int n = std::min(count - delivered, b->valid - o);
    const void* lf = line ? std::memchr(b->memory + o, '\n', n) : nullptr;
    if (lf != nullptr)
      n = static_cast<int>(static_cast<const unsigned char*>(lf) - (b->memory + o)) + 1;
    std::memcpy(out + delivered, b->memory + o, n);
    s.position += n;
    delivered += n;
    if (lf != nullptr) break;
  }
  return delivered;
}

}  // namespace

int bf_read(int file, void* buffer, int count) {
  if (direct) return static_cast<int>(os_read(file, buffer, std::max(count, 0), -1));
  return read_blocks(file, buffer, count, false);
}

int bf_write(int file, const void* buffer, int count) {
  if (direct) return static_cast<int>(os_write(file, buffer, std::max(count, 0), -1));
  if (bad_file(file)) return -1;
  FileSlot& s = slots[file];
  if (s.position < 0) return -1;
  if (count <= 0) return 0;
  int64_t end = s.position + count;
  if (end > s.written_end) {
    // Refused growth changes nothing, the written end included. An answer
    // of F free bytes allows every end up to disk end + F, since the disk
    // end only rises; the file system is asked again past that, or a
    // megabyte on.
    if (end > s.room_end) {
      const int64_t free = free_bytes(s.handle);
      if (end - s.disk_end > free) return 0;
      s.room_end = std::min(s.disk_end + free, end + kRoomAhead);
    }
    s.written_end = end;
  }
  const auto* in = static_cast<const unsigned char*>(buffer);
  int done = 0;
  while (done < count) {
    int code = 0;
    BlockBuffer* b = make_resident(file, &code);
    if (b == nullptr) return code;
    int o = static_cast<int>(s.position % kBfBlockSize);
    int n = std::min(kBfBlockSize - o, count - done);
    std::memcpy(b->memory + o, in + done, n);
    s.position += n;
    done += n;
    b->valid = std::max(b->valid, o + n);
    b->dirty = true;
  }
  return done;
}

int64_t bf_size(int file) {
  const int fd = direct ? file : bad_file(file) ? -1 : slots[file].handle;
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  const int64_t written = direct ? 0 : slots[file].written_end;
  return std::max<int64_t>(st.st_size, written);
}

int bf_seek(int file, int64_t offset, int origin) {
  if (direct) {
    static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) return -1;
    return lseek(file, offset, whence[origin]) < 0 ? -1 : 0;
  }
  if (bad_file(file)) return -2;
  FileSlot& s = slots[file];
  int64_t p;
  switch (origin) {
    case 0:
      p = offset;
      break;
    case 1:
      p = s.position + offset;
      break;
    case 2:
      p = s.written_end + offset;
      break;
    default:
      p = -1;
      break;
  }
  if (p < 0) {
    s.position = -1;
    return -1;
  }
  s.position = p;
  return file;
}

int bf_read_line(int file, void* buffer, int count) {
  if (direct) {
    int n = bf_read(file, buffer, count);
    if (n <= 0) return n;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const void* lf = std::memchr(bytes, '\n', n);
    if (lf == nullptr) return n;
    int line = static_cast<int>(static_cast<const unsigned char*>(lf) - bytes) + 1;
    if (line < n) bf_seek(file, line - n, 1);
    return line;
  }
  return read_blocks(file, buffer, count, true);
}

int bf_suspend() {
  if (direct) return 0;
  BlockBuffer* b = head;
  while (b) {
    BlockBuffer* next = b->next;
    bool keep = b->file >= 0 && b->dirty && !write_back(b);
    if (!keep) give_back(b);
    b = next;
  }
  return 1;
}

int bf_resume() {
  if (direct) return 0;
  obtain_buffers(budget - buffer_count);
  return buffer_count > 0 ? buffer_count : -1;
}

bool bf_direct_mode() { return direct; }

void bf_set_buffer_budget(int buffers) { budget = std::clamp(buffers, 0, kBfDefaultBuffers); }

void bf_set_faults(const BfFaultPlan& plan) {
  faults = plan;
  faults_tripped = false;
  for (FileSlot& s : slots) s.room_end = 0;  // a new free space counts at once
}

long bf_os_reads() { return os_reads; }
long bf_os_writes() { return os_writes; }
