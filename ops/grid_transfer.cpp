// The transfer engine in four passes over the scratch file:
//
//   1. park     walk the source's cells and write (key, record) of each to
//               the scratch file; mark them in a bit set of the source.
//               Reads only.
//   2. plan     walk the target's cells; a cell whose source cell is empty
//               is logged as doomed (removed in pass 4). Reads only.
//   3. place    give every parked record (a move's, or a copy's duplicate)
//               to its target key, logging the record the key had before.
//               Nothing is freed and no source key is removed yet, so any
//               failure is undone from the log: keys that were inserted
//               are removed again, replaced values put back, duplicates
//               freed (none of this needs room in the store).
//   4. commit   remove the doomed keys, free the records the targets had
//               (unless they are source records, which travel on), and in
//               a move remove the source keys that no target covers.
//               Removing keys and freeing never needs room in the store.
//
// Scratch file layout (host byte order; the file lives only for this run):
//
//   offset 0           parked cells, 8 bytes each, in source order (column
//                      by column, down each column):
//                        0  int32  cell key (column << 16 | row)
//                        4  VmPtr  its record
//   offset 8 * parked  the log, 16 bytes each, in the order of the changes:
//                        0  int32  target cell key
//                        4  VmPtr  the record the key had (0: absent)
//                        8  VmPtr  the record it got (0 for a doomed key)
//                       12  int32  kind: doomed, placed, placed duplicate
//
// Invariants:
//  1. Every record is named by exactly one key at the end of a successful
//     transfer; a record freed in pass 4 is named by no key.
//  2. During pass 3 a source record may be named by its source key and its
//     target key at once; nothing is freed then, so undoing is safe.
//  3. Each target key is changed at most once (sources map one to one onto
//     targets), so the log can be undone in any order.

#include "ops/grid_transfer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/error_trap.hpp"
#include "storage/buffered_file.hpp"
#include "storage/keyed_index.hpp"
#include "storage/near_heap.hpp"
#include "storage/vmem.hpp"
#include "ui/message_line.hpp"

namespace {

struct Parked {
  int32_t key;
  VmPtr record;
};

enum class Change : int32_t { Doomed = 0, Placed = 1, PlacedCopy = 2 };

struct LogEntry {
  int32_t key;
  VmPtr old;
  VmPtr fresh;
  Change kind;
};

int32_t key_of(int column, int row) {
  return ix_key(static_cast<int16_t>(column), static_cast<int16_t>(row));
}
int column_of(int32_t key) { return ix_key_high(key); }
int row_of(int32_t key) { return ix_key_low(key); }

constexpr int kChunk = 512;  // records per scratch-file transfer

void scratch_seek(int file, int64_t offset) {
  if (bf_seek(file, offset, 0) < 0) raise_error(kErrWorkFileIo);
}

// Appends records of one kind to a region of the scratch file through a
// buffer of kChunk records. The records not yet written stay readable.
template <class Record>
class ScratchWriter {
 public:
  ScratchWriter(int file, int64_t offset) : file_(file), offset_(offset) {}
  ScratchWriter(const ScratchWriter&) = delete;
  ScratchWriter& operator=(const ScratchWriter&) = delete;

  // Makes room for one record: flushes a full buffer first, so that a
  // failure comes before the change the record will describe.
  void reserve() {
    if (held_ == kChunk) flush();
  }
  // Requires: reserve() since the last append.
  void append(const Record& r) { buffer_[held_++] = r; }
  void flush() {
    if (held_ == 0) return;
    scratch_seek(file_, offset_ + written_ * static_cast<int64_t>(sizeof(Record)));
    const int bytes = held_ * static_cast<int>(sizeof(Record));
    if (bf_write(file_, buffer_, bytes) != bytes) raise_error(kErrWorkFileIo);
    written_ += held_;
    held_ = 0;
  }
  int64_t offset() const { return offset_; }
  int64_t written() const { return written_; }
  int64_t count() const { return written_ + held_; }
  const Record* held() const { return buffer_; }
  int held_count() const { return held_; }

 private:
  int file_;
  int64_t offset_;
  int64_t written_ = 0;  // records in the file
  int held_ = 0;         // records in the buffer after them
  Record buffer_[kChunk];
};

// Reads `count` records of one kind from a region of the scratch file.
template <class Record>
class ScratchReader {
 public:
  ScratchReader(int file, int64_t offset, int64_t count)
      : file_(file), offset_(offset), count_(count) {}
  ScratchReader(const ScratchReader&) = delete;
  ScratchReader& operator=(const ScratchReader&) = delete;

  bool next(Record& r) {
    if (at_ == loaded_) {
      if (done_ == count_) return false;
      const int n = static_cast<int>(std::min<int64_t>(kChunk, count_ - done_));
      scratch_seek(file_, offset_ + done_ * static_cast<int64_t>(sizeof(Record)));
      const int bytes = n * static_cast<int>(sizeof(Record));
      if (bf_read(file_, buffer_, bytes) != bytes) raise_error(kErrWorkFileIo);
      done_ += n;
      loaded_ = n;
      at_ = 0;
    }
    r = buffer_[at_++];
    return true;
  }

 private:
  int file_;
  int64_t offset_;
  int64_t count_;
  int64_t done_ = 0;  // records read from the file
  int loaded_ = 0;
  int at_ = 0;
  Record buffer_[kChunk];
};

// One bit per cell of a block, in the near heap.
class BlockBits {
 public:
  explicit BlockBits(int64_t bits) {
    const size_t bytes = static_cast<size_t>((bits + 63) / 64) * sizeof(uint64_t);
    words_ = static_cast<uint64_t*>(mem_alloc_or_raise(bytes));
    std::memset(words_, 0, bytes);
  }
  BlockBits(const BlockBits&) = delete;
  BlockBits& operator=(const BlockBits&) = delete;
  ~BlockBits() { mem_free(words_); }
  void set(int64_t i) { words_[i / 64] |= uint64_t{1} << (i % 64); }
  bool test(int64_t i) const { return (words_[i / 64] >> (i % 64) & 1) != 0; }

 private:
  uint64_t* words_;
};

class Transfer {
 public:
  Transfer(Grid& grid, int file, const CellBlock& source, int column, int row, int mode)
      : grid_(grid),
        file_(file),
        source_(source),
        target_(transfer_target(source, column, row, (mode & kTransferTranspose) != 0)),
        move_((mode & kTransferMove) != 0),
        transposed_((mode & kTransferTranspose) != 0),
        bits_(int64_t{source.columns()} * source.rows()) {}

  void park(ScratchWriter<Parked>& parked) {
    const int64_t height = source_.rows();
    Progress progress = progress_start("%i%% transposed", int64_t{source_.columns()} * height);
    GridWalk walk;
    for (int k = source_.first_column; k <= source_.last_column; ++k) {
      const int64_t i = k - source_.first_column;
      for (bool more = grid_walk_start(grid_, walk, k, source_.first_row, source_.last_row); more;
           more = grid_walk_next(grid_, walk)) {
        const int64_t j = walk.row - source_.first_row;
        parked.reserve();
        parked.append({key_of(k, walk.row), walk.record});
        bits_.set(i * height + j);
        if (transposed_) progress_update(progress, i * height + j + 1);
      }
    }
    parked.flush();
  }

  void plan(ScratchWriter<LogEntry>& log) {
    const int64_t height = source_.rows();
    GridWalk walk;
    for (int t = target_.first_column; t <= target_.last_column; ++t) {
      for (bool more = grid_walk_start(grid_, walk, t, target_.first_row, target_.last_row); more;
           more = grid_walk_next(grid_, walk)) {
        const int64_t dt = t - target_.first_column;
        const int64_t du = walk.row - target_.first_row;
        const int64_t bit = transposed_ ? du * height + dt : dt * height + du;
        if (bits_.test(bit)) continue;
        log.reserve();
        log.append({key_of(t, walk.row), walk.record, 0, Change::Doomed});
      }
    }
  }

  void place(int64_t parked_count, ScratchWriter<LogEntry>& log) {
    ScratchReader<Parked> parked(file_, 0, parked_count);
    Progress progress = progress_start("%i%% transferred", parked_count);
    int64_t done = 0;
    for (Parked p; parked.next(p);) {
      const int k = column_of(p.key);
      const int r = row_of(p.key);
      int t, u;
      target_of(k, r, &t, &u);
      log.reserve();
      // A copy keeps the source's record where the source key stays; one
      // that the target covers gives its record away.
      const bool duplicate = !move_ && !target_.contains(k, r);
      const VmPtr fresh = duplicate ? vm_copy(p.record) : p.record;
      VmPtr old = 0;
      const int rc = run_protected([&] { old = grid_set_record(grid_, t, u, fresh); });
      if (rc != 0) {
        if (duplicate) vm_free(fresh);
        raise_error(rc);
      }
      log.append({key_of(t, u), old, fresh, duplicate ? Change::PlacedCopy : Change::Placed});
      progress_update(progress, ++done);
    }
  }

  void commit(int64_t parked_count, const ScratchWriter<LogEntry>& log) {
    ScratchReader<LogEntry> changes(file_, log.offset(), log.written());
    for (LogEntry e; changes.next(e);) {
      const int t = column_of(e.key);
      const int u = row_of(e.key);
      if (e.kind == Change::Doomed) grid_unlink_record(grid_, t, u);
      if (e.old != 0 && !source_.contains(t, u)) vm_free(e.old);
    }
    if (!move_) return;
    ScratchReader<Parked> parked(file_, 0, parked_count);
    for (Parked p; parked.next(p);) {
      const int k = column_of(p.key);
      const int r = row_of(p.key);
      if (!target_.contains(k, r)) grid_unlink_record(grid_, k, r);
    }
  }

  // Puts back every key pass 3 changed; the doomed keys were not touched.
  void undo(const ScratchWriter<LogEntry>& log) {
    ScratchReader<LogEntry> changes(file_, log.offset(), log.written());
    for (LogEntry e; changes.next(e);) undo_one(e);
    for (int i = 0; i < log.held_count(); ++i) undo_one(log.held()[i]);
  }

 private:
  void target_of(int k, int r, int* t, int* u) const {
    const int i = k - source_.first_column;
    const int j = r - source_.first_row;
    *t = target_.first_column + (transposed_ ? j : i);
    *u = target_.first_row + (transposed_ ? i : j);
  }

  void undo_one(const LogEntry& e) {
    if (e.kind == Change::Doomed) return;
    const int t = column_of(e.key);
    const int u = row_of(e.key);
    if (e.old != 0) {
      grid_set_record(grid_, t, u, e.old);
    } else {
      grid_unlink_record(grid_, t, u);
    }
    if (e.kind == Change::PlacedCopy) vm_free(e.fresh);
  }

  Grid& grid_;
  int file_;
  CellBlock source_;
  CellBlock target_;
  bool move_;
  bool transposed_;
  BlockBits bits_;  // the source cells that hold text
};

// The four passes; a failure before the commit is undone. The passes'
// buffers are large: they live in the heap, not on the stack.
int run_transfer(Grid& grid, int file, const CellBlock& source, int column, int row, int mode) {
  std::unique_ptr<Transfer> transfer;
  std::unique_ptr<ScratchWriter<Parked>> parked;
  int rc = run_protected([&] {
    transfer = std::make_unique<Transfer>(grid, file, source, column, row, mode);
    parked = std::make_unique<ScratchWriter<Parked>>(file, 0);
    transfer->park(*parked);
  });
  if (rc != 0) return rc;
  const int64_t parked_count = parked->count();
  parked.reset();
  // The log follows the parked cells.
  std::unique_ptr<ScratchWriter<LogEntry>> log;
  rc = run_protected([&] {
    log = std::make_unique<ScratchWriter<LogEntry>>(file, parked_count * int64_t{sizeof(Parked)});
    transfer->plan(*log);
    transfer->place(parked_count, *log);
    log->flush();
  });
  if (rc != 0) {
    // Undoing needs no room in the store; should the scratch file fail now,
    // the grid stays as far as it was undone.
    if (log) run_protected([&] { transfer->undo(*log); });
    return rc;
  }
  return run_protected([&] { transfer->commit(parked_count, *log); });
}

}  // namespace

CellBlock transfer_target(const CellBlock& source, int column, int row, bool transposed) {
  const int width = transposed ? source.rows() : source.columns();
  const int height = transposed ? source.columns() : source.rows();
  return CellBlock{column, row, column + width - 1, row + height - 1};
}

int grid_transfer(Grid& grid, int scratch_file, const CellBlock& source, int target_column,
                  int target_row, int mode) {
  const bool transposed = (mode & kTransferTranspose) != 0;
  if (source.empty()) return 1;
  if (!transposed && target_column == source.first_column && target_row == source.first_row) {
    return 1;
  }
  if (scratch_file < 0) return kErrWorkFileIo;
  const int rc = run_transfer(grid, scratch_file, source, target_column, target_row, mode);
  return rc == 0 ? 1 : rc;
}
