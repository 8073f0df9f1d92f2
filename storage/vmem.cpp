// The vmem store: slotted pages, the page directory, frames and placement.
//
// VmPtr: page * 512 + slot; slot in the low 9 bits (1..511), page in the
// other 23 (0 .. 8,388,606). 0 names no record.
//
// Backing file: page p at offsets p * 2048 .. p * 2048 + 2047, always moved
// whole through the buffered file layer. It grows one page at a time, at its
// end, up to the page limit given at vm_open; a page that cannot be written
// because the disk has no room for it is "Virtual memory full".
//
// Page layout (2048 bytes, words 16-bit little-endian):
//
//   offset        size  content
//   0             ...   record area, filled upwards; ends at `top`
//   2024 - 2s     2     slot entry of slot s (s >= 1); the slot directory
//                       grows downwards from 2022
//   2024          14    not used
//   2038          2     number of records in the page
//   2040          2     number of slots: the highest slot number in use
//   2042          2     first free slot (0 = none)
//   2044          2     top: first byte after the record area
//   2046          2     free bytes (2024 in an empty page)
//
// Slot entry: the page offset of its record; 0xFFF0, a slot in use without
// bytes; 0xF000 + n, a free slot whose next free slot is n (0 ends the list).
// The highest slot is never a free one: freeing it lowers the slot count past
// every free slot at the end of the directory, takes those off the free-slot
// list and gives their entries' 2 bytes each back to the free bytes. So a
// page emptied of many small records can take a large one again. Slots in
// use keep their numbers.
// Record: a header word (data length in the low 12 bits, high 4 bits zero)
// followed by the data. Footprint: length rounded up to even, plus 2, at
// least 6, at most 2020. A freed record keeps its header in place until the
// page is compacted, so the record area can always be walked by footprints.
//
// Page 0, slot 1: a 12-byte record written at creation (data bytes 6-7 = 513,
// 10-11 = 2048, the rest zero), never read back.
//
// The page directory grows with the store, in groups of 1007 pages:
//
//   group g       pages g * 1007 .. g * 1007 + 1006
//   page g*1007+1 the group's directory page (page 1 for group 0); slot 1
//                 holds its directory record of 2018 bytes:
//     word 0        page entries (1007)
//     word 1        the group number g
//     word 2 + k    entry of page g * 1007 + k: its free bytes; 0 for the
//                   directory page itself, which never receives records;
//                   2024 for a page not yet in use
//
//   page 0   1   2   ...  1006 | 1007  1008  1009 ... 2013 | 2014  2015 ...
//   data dir data ... data     | data  dir   data ... data | data  dir  ...
//        '-- group 0 ----------'      '-- group 1 ---------'
//
// A group's directory page is added to the file together with the group's
// first page, so the pages in use always end after a directory page of
// their last group. Directory pages live in frame 0, one at a time: the one
// last needed stays there, written back when another takes its place.
// Frames 1..N hold data pages only; which page a frame holds is known from
// the frame table alone (the directory names no frames).
//
// Free-space summary (in memory, beside the frame table): for each group an
// upper bound of the free bytes of its pages in use, and for each run of 64
// groups the greatest of those bounds. A search for the lowest page with
// room reads the 131 run bounds and then the bounds of one run's groups, and
// opens only the directory pages of groups whose bound admits the record.
// A bound is raised whenever an entry of its group rises; it is lowered to
// the group's true greatest entry when a search has read the whole group and
// found no page, so a group is read in vain at most once after each rise.
//
// Invariants (vm_check names the first one broken):
//   V1  slots <= 511 and top <= 2024 - 2 * slots; top is even.
//   V2  Walking the record area from 0 by the footprints of the headers
//       found lands exactly on top.
//   V3  Every slot entry is a record start found by that walk, 0xFFF0 or
//       0xF000 + n; no two slots name the same record.
//   V4  The free-slot list runs through free slots only, without a cycle,
//       and holds every free slot; the highest slot is not free.
//   V5  free bytes = 2024 - 2 * slots - the footprints of the records that
//       slots name.
//   V6  The record count is the number of slots that name a record.
//   V7  The page's directory entry holds its free bytes (0 for a directory
//       page).
//   V8  Each group up to the highest page's has its directory page in use,
//       whose slot 1 holds a 2018-byte record with word 0 = 1007 and word 1
//       the group number; every entry of a page above the highest is 2024;
//       1 <= highest < page limit <= 8,388,607, and the highest page is not
//       the first page of a group without its directory page.
//   V9  Frame 0 holds no page or a directory page in use; every other frame
//       holds no page or a distinct data page in use; the clock hand is a
//       frame number.
//   V10 Page 0, slot 1 holds the 12-byte record written at creation.
//   V11 Each group's summary bound is at least every entry of its pages in
//       use; each run bound is the greatest of its groups' bounds; groups
//       above the highest page's have bound 0.

#include "storage/vmem.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_trap.hpp"
#include "storage/buffered_file.hpp"
#include "storage/near_heap.hpp"

namespace {

// ---- Layout ----

constexpr int kRecordAreaEnd = 2024;  // also the free bytes of an empty page
constexpr int kOffRecords = 2038;
constexpr int kOffSlots = 2040;
constexpr int kOffFirstFree = 2042;
constexpr int kOffTop = 2044;
constexpr int kOffFree = 2046;
constexpr int kMaxSlot = 511;
constexpr uint16_t kSlotNoBytes = 0xFFF0;
constexpr uint16_t kSlotFree = 0xF000;        // + next free slot
constexpr uint16_t kSlotCompacting = 0xFFFF;  // a free slot during compaction
constexpr uint16_t kHeaderMark = 0x4000;      // + slot, during compaction
constexpr int kPinned = 127;
constexpr int kDirectoryLength = 2 * (2 + kVmGroupPages);  // 2018
constexpr int kPage0RecordLength = 12;
constexpr int kMaxFrames = 14;
constexpr int kMaxGroups = (kVmMaxPages + kVmGroupPages - 1) / kVmGroupPages;  // 8331
constexpr int kRunGroups = 64;
constexpr int kMaxRuns = (kMaxGroups + kRunGroups - 1) / kRunGroups;  // 131

static_assert(kDirectoryLength == kVmMaxData);
static_assert(static_cast<int64_t>(kVmMaxPages) * 512 + 511 <= 0xFFFFFFFFll);

uint16_t rd16(const uint8_t* b, int off) {
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
void wr16(uint8_t* b, int off, unsigned v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
int slot_off(int slot) { return kRecordAreaEnd - 2 * slot; }
int footprint(int length) { return std::clamp(((length + 1) & ~1) + 2, 6, 2020); }
bool is_record_offset(uint16_t entry) { return entry < kSlotFree; }

int group_of(int page) { return page / kVmGroupPages; }
int directory_page(int group) { return group * kVmGroupPages + 1; }
bool is_directory_page(int page) { return page % kVmGroupPages == 1; }
// Offset of a page's entry in its group's directory record data.
int entry_off(int page) { return 2 * (2 + page % kVmGroupPages); }

void format_empty(uint8_t* page) {
  std::memset(page, 0, kVmPageSize);
  wr16(page, kOffFree, kRecordAreaEnd);
}

// Makes a page into the directory page of group g: every entry 2024 but its
// own.
void format_directory(uint8_t* page, int group) {
  format_empty(page);
  wr16(page, 0, kDirectoryLength);
  uint8_t* dir = page + 2;
  wr16(dir, 0, kVmGroupPages);
  wr16(dir, 2, group);
  for (int k = 0; k < kVmGroupPages; ++k) wr16(dir, 2 * (2 + k), kRecordAreaEnd);
  wr16(dir, entry_off(directory_page(group)), 0);
  wr16(page, slot_off(1), 0);
  wr16(page, kOffSlots, 1);
  wr16(page, kOffRecords, 1);
  wr16(page, kOffTop, footprint(kDirectoryLength));
  wr16(page, kOffFree, kRecordAreaEnd - footprint(kDirectoryLength) - 2);
}

// ---- The frame table ----

struct PageFrame {
  int32_t page;  // -1 = none
  bool referenced;
  bool dirty;
  uint8_t pin;  // kPinned = pinned
  uint8_t* buffer;
};

struct FrameTable {
  int16_t frames;     // N; frames 0..N exist
  int16_t page_size;  // 2048
  int16_t file;       // buffered file of the backing file
  int16_t hand;       // clock hand
  int16_t last_hit;   // the frame page_into_frame found last (a hint)
  int32_t highest;    // highest page in use
  int32_t page_limit;
  PageFrame frame[kMaxFrames + 1];
  uint16_t group_bound[kMaxGroups];  // the free-space summary (V11)
  uint16_t run_bound[kMaxRuns];
};

FrameTable* table = nullptr;

PageFrame& frame_at(int f) { return table->frame[f]; }
int groups_in_use() { return group_of(table->highest) + 1; }

// ---- Page transfers ----

bool write_page(int page, const uint8_t* bytes) {
  int file = table ? table->file : -1;
  return bf_seek(file, static_cast<int64_t>(page) * kVmPageSize, 0) >= 0 &&
         bf_write(file, bytes, kVmPageSize) == kVmPageSize;
}

bool read_page(int file, int page, uint8_t* bytes) {
  return bf_seek(file, static_cast<int64_t>(page) * kVmPageSize, 0) >= 0 &&
         bf_read(file, bytes, kVmPageSize) == kVmPageSize;
}

// Writes a page that grows the backing file. A file the disk has no room
// for is "Virtual memory full"; a write that fails otherwise, "Disk file
// full".
void grow_file(int page, const uint8_t* bytes) {
  const int file = table->file;
  if (bf_seek(file, static_cast<int64_t>(page) * kVmPageSize, 0) < 0) raise_error(kErrDiskFull);
  const int written = bf_write(file, bytes, kVmPageSize);
  if (written == 0) raise_error(kErrVmemFull);
  if (written != kVmPageSize) raise_error(kErrDiskFull);
}

// ---- The directory and the free-space summary ----

// Brings the directory page of `group` into frame 0, writing back the one
// there when it changed. On a raise no entry has changed.
void load_directory(int group) {
  PageFrame& f0 = frame_at(0);
  const int page = directory_page(group);
  if (f0.page == page) return;
  if (f0.page >= 0 && f0.dirty) {
    if (!write_page(f0.page, f0.buffer)) raise_error(kErrDiskFull);
    f0.dirty = false;
  }
  f0.page = -1;
  if (!read_page(table->file, page, f0.buffer)) raise_error(kErrDiskIo);
  f0.page = page;
  f0.dirty = false;
}

const uint8_t* directory() { return frame_at(0).buffer + 2; }  // the record's data

// Requires: frame 0 holds the page's directory page.
int dir_entry(int page) {
  assert(frame_at(0).page == directory_page(group_of(page)));
  return rd16(directory(), entry_off(page));
}

void raise_bound(int group, int free_bytes) {
  if (table->group_bound[group] >= free_bytes) return;
  table->group_bound[group] = static_cast<uint16_t>(free_bytes);
  uint16_t& run = table->run_bound[group / kRunGroups];
  run = std::max<uint16_t>(run, static_cast<uint16_t>(free_bytes));
}

void lower_bound_to(int group, int free_bytes) {
  table->group_bound[group] = static_cast<uint16_t>(free_bytes);
  const int run = group / kRunGroups;
  const int end = std::min((run + 1) * kRunGroups, kMaxGroups);
  uint16_t most = 0;
  for (int g = run * kRunGroups; g < end; ++g) most = std::max(most, table->group_bound[g]);
  table->run_bound[run] = most;
}

// Requires: frame 0 holds the page's directory page.
void set_dir_entry(int page, int free_bytes) {
  const int group = group_of(page);
  PageFrame& f0 = frame_at(0);
  assert(f0.page == directory_page(group));
  wr16(f0.buffer + 2, 2 * (2 + page - group * kVmGroupPages), free_bytes);
  f0.dirty = true;
  raise_bound(group, free_bytes);
}

// The lowest group at or after `from` whose bound admits `needed` bytes, or
// -1.
int next_group_with_room(int needed, int from) {
  const int groups = groups_in_use();
  int g = from;
  while (g < groups) {
    const int run = g / kRunGroups;
    if (table->run_bound[run] < needed) {
      g = (run + 1) * kRunGroups;
      continue;
    }
    const int end = std::min((run + 1) * kRunGroups, groups);
    for (; g < end; ++g)
      if (table->group_bound[g] >= needed) return g;
  }
  return -1;
}

// ---- Frames ----

// The frame 1..N holding a data page, -1 when none does. Runs of accesses
// to one page find it at once.
int frame_of(int page) {
  if (frame_at(table->last_hit).page == page && table->last_hit > 0) return table->last_hit;
  for (int f = 1; f <= table->frames; ++f) {
    if (frame_at(f).page == page) {
      table->last_hit = static_cast<int16_t>(f);
      return f;
    }
  }
  return -1;
}

// Chooses a frame for a page that is to come in (clock with second chance,
// pins passed over) and empties it, writing its page back when dirty.
int victim_frame() {
  const int n = table->frames;
  int f = table->hand;
  bool found = false;
  for (int step = 0; step < 2 * (n + 1); ++step) {
    f = f % n + 1;
    PageFrame& fr = frame_at(f);
    if (fr.page < 0) {
      found = true;
      break;
    }
    if (fr.pin == kPinned) continue;
    if (fr.referenced) {
      fr.referenced = false;
      continue;
    }
    found = true;
    break;
  }
  if (!found) raise_error(kErrVmAllPinned);
  table->hand = static_cast<int16_t>(f);
  PageFrame& fr = frame_at(f);
  if (fr.page >= 0) {
    if (fr.dirty) {
      if (!write_page(fr.page, fr.buffer)) raise_error(kErrDiskFull);
      fr.dirty = false;
    }
    fr.page = -1;
  }
  fr.pin = 1;
  fr.referenced = true;
  return f;
}

// Reads data page p, which no frame holds, into a victim frame and returns
// the frame; the frame names the page only once the read has succeeded.
int read_into_frame(int page) {
  if (page < 0 || page > table->highest) raise_error(kErrVmBadPage);
  assert(!is_directory_page(page));
  const int f = victim_frame();
  PageFrame& fr = frame_at(f);
  if (!read_page(table->file, page, fr.buffer)) raise_error(kErrDiskIo);
  fr.page = page;
  fr.dirty = false;
  return f;
}

// Brings data page p into a frame and returns the frame. A page a frame
// holds is in use and no directory page (V9), so only a miss needs checks.
int page_into_frame(int page) {
  const int f = frame_of(page);
  if (f < 0) return read_into_frame(page);
  frame_at(f).referenced = true;
  return f;
}

// The frame of the page a caller's VmPtr names. Directory pages hold the
// store's own records, which no caller may touch.
int record_frame(VmPtr record) {
  const int page = static_cast<int>(record >> 9);
  const int f = frame_of(page);
  if (f > 0) {
    frame_at(f).referenced = true;
    return f;
  }
  if (page > table->highest) raise_error(kErrVmBadPage);
  if (is_directory_page(page)) raise_error(kErrVmBadPointer);
  return read_into_frame(page);
}

// ---- Records ----

struct Resolved {
  int frame;
  uint8_t* page;
  int slot;
  uint16_t entry;
  int length;
};

Resolved resolve(VmPtr ptr) {
  Resolved r;
  r.frame = record_frame(ptr);
  r.page = frame_at(r.frame).buffer;
  r.slot = static_cast<int>(ptr & 511);
  if (r.slot < 1 || r.slot > rd16(r.page, kOffSlots)) raise_error(kErrVmBadPointer);
  r.entry = rd16(r.page, slot_off(r.slot));
  if (r.entry == kSlotNoBytes) {
    r.length = 0;
    return r;
  }
  int top = rd16(r.page, kOffTop);
  if (r.entry + 2 > top) raise_error(kErrVmBadPointer);
  r.length = rd16(r.page, r.entry) & 0x0FFF;
  if (r.entry + 2 + r.length > top) raise_error(kErrVmBadPointer);
  return r;
}

// Chooses the page for a new record of footprint fp: a page in a frame,
// then the lowest page in no frame, each with room for fp and a slot entry.
// -1: none has room. Leaves the chosen page's directory in frame 0 when it
// searched the directory.
int choose_page(int fp) {
  const int needed = fp + 2;
  const int n = table->frames;
  int f = table->hand == 0 ? n : table->hand;
  for (int i = 0; i < n; ++i) {
    const PageFrame& fr = frame_at(f);
    if (fr.page > 0 && fr.pin != kPinned && rd16(fr.buffer, kOffFree) >= needed) return fr.page;
    f = f == 1 ? n : f - 1;
  }
  // Page 0 counts as held by no frame here, unless its frame is pinned: a
  // pinned page is never compacted under the pointers it protects.
  for (int g = next_group_with_room(needed, 0); g >= 0; g = next_group_with_room(needed, g + 1)) {
    load_directory(g);
    const int first = g * kVmGroupPages;
    const int last = std::min(first + kVmGroupPages - 1, static_cast<int>(table->highest));
    int most = 0;
    const uint8_t* dir = directory();
    for (int p = first; p <= last; ++p) {
      const int e = rd16(dir, entry_off(p));
      most = std::max(most, e);
      if (e < needed) continue;
      const int held = frame_of(p);
      if (held < 0 || (p == 0 && frame_at(held).pin != kPinned)) return p;
    }
    lower_bound_to(g, most);
  }
  return -1;
}

// Adds an empty page at the end of the file (and the directory page of the
// group it opens) and returns its frame. Raises -108 before anything changes
// when the store is at its page limit, and when the disk has no room.
int add_page() {
  const int page = table->highest + 1;
  const bool opens_group = page % kVmGroupPages == 0;
  const int added = opens_group ? 2 : 1;
  if (page + added > table->page_limit) raise_error(kErrVmemFull);
  const int f = victim_frame();
  PageFrame& fr = frame_at(f);
  format_empty(fr.buffer);
  grow_file(page, fr.buffer);
  if (opens_group) {
    std::array<uint8_t, kVmPageSize> dir;
    format_directory(dir.data(), group_of(page));
    grow_file(page + 1, dir.data());
  }
  table->highest = page + added - 1;
  fr.page = page;
  fr.dirty = false;
  raise_bound(group_of(page), kRecordAreaEnd);
  return f;
}

// Rewrites the record area without the freed records; every slot keeps its
// record, so every VmPtr into the page still resolves to the same bytes.
void compact(uint8_t* pg) {
  const int slots = rd16(pg, kOffSlots);
  // 1. Free slots are marked.
  int s = rd16(pg, kOffFirstFree);
  for (int guard = 0; s != 0; ++guard) {
    if (s > slots || guard > slots) raise_error(kErrVmCompaction);
    int next = rd16(pg, slot_off(s)) - kSlotFree;
    wr16(pg, slot_off(s), kSlotCompacting);
    s = next;
  }
  // 2. Each live record's header goes into its slot entry; the record is
  //    marked with its slot.
  for (s = 1; s <= slots; ++s) {
    uint16_t e = rd16(pg, slot_off(s));
    if (!is_record_offset(e)) continue;
    wr16(pg, slot_off(s), rd16(pg, e));
    wr16(pg, e, kHeaderMark + s);
  }
  // 3. Live records slide down over the freed ones.
  const int top = rd16(pg, kOffTop);
  int read = 0, write = 0, moved = 0;
  while (read < top) {
    uint16_t h = rd16(pg, read);
    if (!(h & kHeaderMark)) {
      read += footprint(h & 0x0FFF);
      continue;
    }
    s = h - kHeaderMark;
    if (s < 1 || s > slots) raise_error(kErrVmCompaction);
    uint16_t real = rd16(pg, slot_off(s));
    int fp = footprint(real & 0x0FFF);
    if (write != read) std::memmove(pg + write, pg + read, fp);
    wr16(pg, write, real);
    wr16(pg, slot_off(s), write);
    write += fp;
    read += fp;
    moved += fp;
  }
  // 4. The free-byte count must agree with what was kept.
  if (read != top || kRecordAreaEnd - 2 * slots - moved != rd16(pg, kOffFree))
    raise_error(kErrVmCompaction);
  wr16(pg, kOffTop, write);
  // 5. The free-slot list again, highest free slot first.
  int first = 0;
  for (s = 1; s <= slots; ++s) {
    if (rd16(pg, slot_off(s)) != kSlotCompacting) continue;
    wr16(pg, slot_off(s), kSlotFree + first);
    first = s;
  }
  wr16(pg, kOffFirstFree, first);
}

bool is_free_slot(uint16_t entry) { return entry >= kSlotFree && entry != kSlotNoBytes; }

// Lowers the slot count past every free slot at the end of the slot
// directory, taking them off the free-slot list; each gives its 2-byte entry
// back to the page's free bytes. Slots in use, with or without bytes, keep
// their numbers, so every VmPtr into the page stays valid.
void trim_slots(uint8_t* pg) {
  const int slots = rd16(pg, kOffSlots);
  int kept = slots;
  while (kept > 0 && is_free_slot(rd16(pg, slot_off(kept)))) --kept;
  if (kept == slots) return;
  // The list keeps its order without the slots above `kept`.
  int prev = 0;
  int s = rd16(pg, kOffFirstFree);
  for (int guard = 0; s != 0; ++guard) {
    const uint16_t e = rd16(pg, slot_off(s));
    if (s > slots || guard > slots || !is_free_slot(e)) raise_error(kErrVmCompaction);
    const int next = e - kSlotFree;
    if (s <= kept) {
      prev = s;
    } else if (prev == 0) {
      wr16(pg, kOffFirstFree, next);
    } else {
      wr16(pg, slot_off(prev), kSlotFree + next);
    }
    s = next;
  }
  wr16(pg, kOffSlots, kept);
  wr16(pg, kOffFree, rd16(pg, kOffFree) + 2 * (slots - kept));
}

// Makes room for k bytes at the top of the record area.
void make_room(uint8_t* pg, int k) {
  if (rd16(pg, kOffTop) + k < kRecordAreaEnd - 2 * rd16(pg, kOffSlots)) return;
  compact(pg);
}

// The frame holding `bytes` when they lie inside a frame buffer, else -1.
int frame_holding(const void* bytes) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (int f = 0; f <= table->frames; ++f) {
    const uint8_t* b = frame_at(f).buffer;
    if (frame_at(f).page >= 0 && p >= b && p < b + kVmPageSize) return f;
  }
  return -1;
}

void require_open() {
  if (table == nullptr) raise_error(kErrVmBadPage);
}

// A page number a caller names: one in use.
void require_page(int page_no) {
  require_open();
  if (page_no < 0 || page_no > table->highest) raise_error(kErrVmBadPage);
}

// Undoes a partial vm_open.
void close_store() {
  if (table != nullptr) {
    for (int f = 0; f <= table->frames; ++f) mem_free(table->frame[f].buffer);
    int file = table->file;
    mem_free(table);
    table = nullptr;
    bf_delete(file);
  }
}

// ---- Checks ----

[[gnu::format(printf, 1, 2)]] std::string say(const char* fmt, ...) {
  char buf[160];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return std::string(buf, std::clamp(n, 0, static_cast<int>(sizeof buf) - 1));
}

// Checks the bytes of one page against V1-V7, V8 for a directory page and
// V10 for page 0; `entry` is the page's directory entry.
std::string check_page_bytes(int page, const uint8_t* pg, int entry) {
  const int slots = rd16(pg, kOffSlots);
  const int top = rd16(pg, kOffTop);
  const int free_bytes = rd16(pg, kOffFree);
  if (slots > kMaxSlot || top > kRecordAreaEnd - 2 * slots || (top & 1))
    return say("V1 page %i: %i slots, top %i", page, slots, top);
  std::vector<bool> starts(kRecordAreaEnd, false);
  int at = 0;
  while (at < top) {
    uint16_t h = rd16(pg, at);
    if (h & 0xF000) return say("V2 page %i: header %i at offset %i", page, h, at);
    starts[at] = true;
    at += footprint(h);
  }
  if (at != top) return say("V2 page %i: records end at %i, top %i", page, at, top);
  std::vector<bool> named(kRecordAreaEnd, false), on_list(slots + 1, false);
  int used = 0, records = 0, free_slots = 0;
  for (int s = 1; s <= slots; ++s) {
    uint16_t e = rd16(pg, slot_off(s));
    if (e == kSlotNoBytes) continue;
    if (e >= kSlotFree) {
      if ((e - kSlotFree) > slots)
        return say("V3 page %i: slot %i links to %i", page, s, e - kSlotFree);
      ++free_slots;
      continue;
    }
    if (e >= kRecordAreaEnd || !starts[e])
      return say("V3 page %i: slot %i names offset %i", page, s, e);
    if (named[e]) return say("V3 page %i: slot %i shares offset %i", page, s, e);
    named[e] = true;
    used += footprint(rd16(pg, e));
    ++records;
  }
  int listed = 0;
  for (int s = rd16(pg, kOffFirstFree); s != 0; s = rd16(pg, slot_off(s)) - kSlotFree) {
    if (s > slots || rd16(pg, slot_off(s)) < kSlotFree || rd16(pg, slot_off(s)) == kSlotNoBytes ||
        on_list[s])
      return say("V4 page %i: free-slot list reaches slot %i", page, s);
    on_list[s] = true;
    ++listed;
  }
  if (listed != free_slots)
    return say("V4 page %i: %i free slots, %i on the list", page, free_slots, listed);
  if (slots > 0 && is_free_slot(rd16(pg, slot_off(slots))))
    return say("V4 page %i: the highest slot %i is free", page, slots);
  if (free_bytes != kRecordAreaEnd - 2 * slots - used)
    return say("V5 page %i: free bytes %i, counted %i", page, free_bytes,
               kRecordAreaEnd - 2 * slots - used);
  if (rd16(pg, kOffRecords) != records)
    return say("V6 page %i: record count %i, counted %i", page, rd16(pg, kOffRecords), records);
  const bool directory_here = is_directory_page(page);
  const int expect_free = directory_here ? 0 : free_bytes;
  if (entry != expect_free)
    return say("V7 page %i: directory says %i free bytes, page %i", page, entry, expect_free);
  if (directory_here) {
    const uint8_t* dir = pg + 2;
    if (slots < 1 || rd16(pg, slot_off(1)) != 0 || rd16(pg, 0) != kDirectoryLength)
      return say("V8 page %i: slot 1 does not hold the directory", page);
    if (rd16(dir, 0) != kVmGroupPages || rd16(dir, 2) != group_of(page))
      return say("V8 page %i: directory words %i, %i", page, rd16(dir, 0), rd16(dir, 2));
  }
  if (page == 0) {
    static const uint8_t expect[kPage0RecordLength] = {0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 8};
    uint16_t e = slots >= 1 ? rd16(pg, slot_off(1)) : kSlotNoBytes;
    if (!is_record_offset(e) || rd16(pg, e) != kPage0RecordLength ||
        std::memcmp(pg + e + 2, expect, kPage0RecordLength) != 0)
      return say("V10 page 0: slot 1 does not hold the creation record");
  }
  return {};
}

// The page's bytes: its frame, or the backing file (frames undisturbed).
const uint8_t* page_for_check(int page, std::array<uint8_t, kVmPageSize>& copy,
                              std::string* error) {
  if (is_directory_page(page)) {
    if (frame_at(0).page == page) return frame_at(0).buffer;
  } else if (const int f = frame_of(page); f > 0) {
    return frame_at(f).buffer;
  }
  if (!read_page(table->file, page, copy.data())) {
    *error = say("page %i cannot be read", page);
    return nullptr;
  }
  return copy.data();
}

// The page's directory entry, read without disturbing frame 0.
int entry_for_check(int page, std::array<uint8_t, kVmPageSize>& copy, std::string* error) {
  const uint8_t* dir = page_for_check(directory_page(group_of(page)), copy, error);
  return dir == nullptr ? -1 : rd16(dir + 2, entry_off(page));
}

// V8 for the store as a whole and V9.
std::string check_frames() {
  const int highest = table->highest;
  if (highest < 1 || highest >= table->page_limit || table->page_limit > kVmMaxPages)
    return say("V8 highest page %i, limit %i", highest, table->page_limit);
  if (highest % kVmGroupPages == 0)
    return say("V8 highest page %i opens a group without its directory", highest);
  const PageFrame& f0 = frame_at(0);
  if (f0.page >= 0 && (!is_directory_page(f0.page) || f0.page > highest))
    return say("V9 frame 0 holds page %i", f0.page);
  if (table->hand < 0 || table->hand > table->frames) return say("V9 clock hand %i", table->hand);
  for (int f = 1; f <= table->frames; ++f) {
    const int p = frame_at(f).page;
    if (p < 0) continue;
    if (p > highest || is_directory_page(p)) return say("V9 frame %i holds page %i", f, p);
    if (frame_of(p) != f) return say("V9 frames %i and %i hold page %i", frame_of(p), f, p);
  }
  return {};
}

// One group: its directory page, V8 for its entries, V11 for its bound, and
// every data page in use against its entry.
std::string check_group(int g) {
  std::array<uint8_t, kVmPageSize> dir_copy, copy;
  std::string error;
  const int dir_page = directory_page(g);
  const uint8_t* dir_bytes = page_for_check(dir_page, dir_copy, &error);
  if (dir_bytes == nullptr) return error;
  std::string e = check_page_bytes(dir_page, dir_bytes, rd16(dir_bytes + 2, entry_off(dir_page)));
  if (!e.empty()) return e;
  const uint8_t* dir = dir_bytes + 2;
  const int first = g * kVmGroupPages;
  int most = 0;
  for (int k = 0; k < kVmGroupPages; ++k) {
    const int p = first + k;
    const int entry = rd16(dir, 2 * (2 + k));
    if (p > table->highest) {
      if (entry != kRecordAreaEnd) return say("V8 unused page %i has entry %i", p, entry);
      continue;
    }
    most = std::max(most, entry);
    if (p == dir_page) continue;
    const uint8_t* pg = page_for_check(p, copy, &error);
    if (pg == nullptr) return error;
    e = check_page_bytes(p, pg, entry);
    if (!e.empty()) return e;
  }
  if (table->group_bound[g] < most)
    return say("V11 group %i: bound %i below entry %i", g, table->group_bound[g], most);
  return {};
}

std::string check_summary() {
  for (int g = groups_in_use(); g < kMaxGroups; ++g)
    if (table->group_bound[g] != 0)
      return say("V11 unused group %i has bound %i", g, table->group_bound[g]);
  for (int run = 0; run < kMaxRuns; ++run) {
    uint16_t most = 0;
    for (int g = run * kRunGroups; g < std::min((run + 1) * kRunGroups, kMaxGroups); ++g)
      most = std::max(most, table->group_bound[g]);
    if (table->run_bound[run] != most)
      return say("V11 run %i: bound %i, its groups' greatest %i", run, table->run_bound[run], most);
  }
  return {};
}

}  // namespace

int vm_open(int frames, const char* path, int page_limit) {
  vm_exit();
  const int n = std::clamp(frames, 1, kMaxFrames);
  const int file = bf_create(path);
  if (file < 0) return 0;
  struct Undo {  // removes a half-made store when a raise leaves vm_open
    bool armed = true;
    int file;
    ~Undo() {
      if (!armed) return;
      if (table != nullptr)
        close_store();
      else
        bf_delete(file);
    }
  } undo{true, file};

  std::array<uint8_t, kVmPageSize> page;
  // Page 0: the creation record in slot 1.
  format_empty(page.data());
  wr16(page.data(), 0, kPage0RecordLength);
  wr16(page.data(), 2 + 6, 513);
  wr16(page.data(), 2 + 10, 2048);
  wr16(page.data(), slot_off(1), 0);
  wr16(page.data(), kOffSlots, 1);
  wr16(page.data(), kOffRecords, 1);
  wr16(page.data(), kOffTop, footprint(kPage0RecordLength));
  wr16(page.data(), kOffFree, kRecordAreaEnd - footprint(kPage0RecordLength) - 2);
  const int page0_free = rd16(page.data(), kOffFree);
  if (bf_seek(file, 0, 0) < 0 || bf_write(file, page.data(), kVmPageSize) != kVmPageSize)
    raise_error(kErrDiskFull);
  // Page 1: the directory of group 0.
  format_directory(page.data(), 0);
  wr16(page.data() + 2, entry_off(0), page0_free);
  if (bf_write(file, page.data(), kVmPageSize) != kVmPageSize) raise_error(kErrDiskFull);

  auto* t = static_cast<FrameTable*>(mem_alloc_or_raise(sizeof(FrameTable)));
  std::memset(t, 0, sizeof *t);
  t->frames = static_cast<int16_t>(n);
  t->page_size = kVmPageSize;
  t->file = static_cast<int16_t>(file);
  t->highest = 1;
  t->page_limit = std::clamp(page_limit, 2, kVmMaxPages);
  for (int f = 0; f <= n; ++f) t->frame[f] = PageFrame{-1, false, false, 0, nullptr};
  table = t;
  for (int f = 0; f <= n; ++f)
    t->frame[f].buffer = static_cast<uint8_t*>(mem_alloc_or_raise(kVmPageSize));
  load_directory(0);
  raise_bound(0, page0_free);
  undo.armed = false;
  return 1;
}

void vm_exit() {
  if (table == nullptr) return;
  close_store();
}

bool vm_is_open() { return table != nullptr; }

VmPtr vm_alloc(int length) {
  require_open();
  length = std::clamp(length, 0, kVmMaxData);
  const int fp = footprint(length);
  const int chosen = choose_page(fp);
  // A page added for the record raises its group's bound to an empty page;
  // once the record is in, the bound it had before covers the others again.
  const int added_to = chosen < 0 ? group_of(table->highest + 1) : -1;
  const int bound_before = added_to >= 0 ? table->group_bound[added_to] : 0;
  const int f = chosen < 0 ? add_page() : page_into_frame(chosen);
  PageFrame& fr = frame_at(f);
  uint8_t* pg = fr.buffer;
  const int page = fr.page;
  // The directory comes in before the page changes, so that a failure to
  // bring it in leaves both as they were.
  load_directory(group_of(page));
  int slot = rd16(pg, kOffFirstFree);
  if (slot != 0) {
    wr16(pg, kOffFirstFree, rd16(pg, slot_off(slot)) - kSlotFree);
  } else {
    make_room(pg, 2);
    slot = rd16(pg, kOffSlots) + 1;
    // Every slot in use holds at least 8 bytes of the page, so a page never
    // runs out of slot numbers before it runs out of room.
    assert(slot <= kMaxSlot);
    wr16(pg, kOffSlots, slot);
    wr16(pg, kOffFree, rd16(pg, kOffFree) - 2);
  }
  wr16(pg, slot_off(slot), kSlotNoBytes);
  fr.dirty = true;
  if (rd16(pg, kOffFree) < fp) {
    set_dir_entry(page, rd16(pg, kOffFree));
    raise_error(kErrVmNoRoom);
  }
  make_room(pg, fp);
  const int at = rd16(pg, kOffTop);
  wr16(pg, at, length);
  wr16(pg, slot_off(slot), at);
  wr16(pg, kOffTop, at + fp);
  wr16(pg, kOffFree, rd16(pg, kOffFree) - fp);
  wr16(pg, kOffRecords, rd16(pg, kOffRecords) + 1);
  set_dir_entry(page, rd16(pg, kOffFree));
  if (added_to == group_of(page))
    lower_bound_to(added_to, std::max<int>(bound_before, rd16(pg, kOffFree)));
  return static_cast<VmPtr>(page) * 512 + static_cast<VmPtr>(slot);
}

VmPtr vm_store(const void* bytes, int length) {
  require_open();
  length = std::clamp(length, 0, kVmMaxRecord);
  // Bytes that lie in a frame (another record of this store) may move or be
  // replaced while the new record is placed: they are taken aside first.
  std::array<uint8_t, kVmMaxRecord> aside;
  if (length > 0 && frame_holding(bytes) >= 0) {
    std::memcpy(aside.data(), bytes, length);
    bytes = aside.data();
  }
  const VmPtr record = vm_alloc(length);
  if (length > 0) {
    Resolved r = resolve(record);
    std::memcpy(r.page + r.entry + 2, bytes, length);
  }
  return record;
}

VmPtr vm_copy(VmPtr source) {
  if (source == 0) return 0;
  require_open();
  const int length = resolve(source).length;
  const VmPtr copy = vm_alloc(length);
  const int mark = vm_pin(copy);
  const int rc = run_protected([&] {
    Resolved from = resolve(source);
    Resolved to = resolve(copy);
    if (length > 0) std::memcpy(to.page + to.entry + 2, from.page + from.entry + 2, length);
    frame_at(to.frame).dirty = true;
  });
  vm_unpin(copy, mark);
  if (rc != 0) {
    vm_free(copy);  // still in its frame: nothing to read
    raise_error(rc);
  }
  return copy;
}

uint8_t* vm_ptr(VmPtr record, int* length) {
  require_open();
  Resolved r = resolve(record);
  if (length != nullptr) *length = r.length;
  return r.entry == kSlotNoBytes ? r.page : r.page + r.entry + 2;
}

int vm_length(VmPtr record) {
  require_open();
  return resolve(record).length;
}

void vm_dirty(VmPtr record) {
  require_open();
  frame_at(record_frame(record)).dirty = true;
}

void vm_free(VmPtr record) {
  if (record == 0) return;
  require_open();
  Resolved r = resolve(record);
  const int page = static_cast<int>(record >> 9);
  load_directory(group_of(page));
  uint8_t* pg = r.page;
  const bool had_bytes = r.entry != kSlotNoBytes;
  // A slot that never got its bytes (after -105) has no footprint.
  wr16(pg, kOffFree, rd16(pg, kOffFree) + (had_bytes ? footprint(r.length) : 0));
  if (had_bytes) wr16(pg, kOffRecords, rd16(pg, kOffRecords) - 1);
  wr16(pg, slot_off(r.slot), kSlotFree + rd16(pg, kOffFirstFree));
  wr16(pg, kOffFirstFree, r.slot);
  if (r.slot == rd16(pg, kOffSlots)) trim_slots(pg);
  frame_at(r.frame).dirty = true;
  set_dir_entry(page, rd16(pg, kOffFree));
}

int vm_pin(VmPtr record) {
  if (record == 0) return 0;
  require_open();
  PageFrame& fr = frame_at(resolve(record).frame);
  int mark = fr.pin;
  fr.pin = kPinned;
  return mark;
}

void vm_unpin(VmPtr record, int mark) {
  if (record == 0) return;
  require_open();
  frame_at(record_frame(record)).pin = static_cast<uint8_t>(mark);
}

std::string vm_check() {
  if (table == nullptr) return "vmem store not open";
  std::string e = check_frames();
  for (int g = 0; e.empty() && g < groups_in_use(); ++g) e = check_group(g);
  return e.empty() ? check_summary() : e;
}

std::string vm_check_page(int page_no) {
  if (table == nullptr) return "vmem store not open";
  if (page_no < 0 || page_no > table->highest) return say("page %i is not in use", page_no);
  std::array<uint8_t, kVmPageSize> copy, dir_copy;
  std::string error;
  const int entry = entry_for_check(page_no, dir_copy, &error);
  if (entry < 0) return error;
  const uint8_t* pg = page_for_check(page_no, copy, &error);
  if (pg == nullptr) return error;
  return check_page_bytes(page_no, pg, entry);
}

int vm_pages_in_use() { return table ? table->highest + 1 : 0; }

int vm_page_limit() { return table ? table->page_limit : 0; }

int vm_directory_entry(int page_no) {
  require_page(page_no);
  load_directory(group_of(page_no));
  return dir_entry(page_no);
}

uint8_t* vm_page_bytes(int page_no) {
  require_page(page_no);
  if (!is_directory_page(page_no)) return frame_at(page_into_frame(page_no)).buffer;
  load_directory(group_of(page_no));
  return frame_at(0).buffer;
}

void vm_dirty_page(int page_no) {
  require_page(page_no);
  if (!is_directory_page(page_no)) {
    frame_at(page_into_frame(page_no)).dirty = true;
    return;
  }
  const int g = group_of(page_no);
  load_directory(g);
  frame_at(0).dirty = true;
  const int first = g * kVmGroupPages;
  const int last = std::min(first + kVmGroupPages - 1, static_cast<int>(table->highest));
  for (int p = first; p <= last; ++p) raise_bound(g, dir_entry(p));
}
