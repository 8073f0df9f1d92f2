// The vmem store: slotted pages, the page directory, frames and placement.
//
// VmPtr: page * 512 + slot; slot in the low 9 bits (1..511), page in the next
// 15 (0..1006). 0 names no record.
//
// Backing file: page p at offsets p * 2048 .. p * 2048 + 2047, always moved
// whole through the buffered file layer.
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
// Page 1, slot 1: the PageDirectory, a 2018-byte record, held in frame 0 for
// the whole run:
//
//   word 0        page entries (1007)
//   word 1        highest page in use
//   word 2 + p    entry of page p: low 12 bits its free bytes (0 for page 1,
//                 which never receives records), high 4 bits the frame that
//                 holds it (15 = none; meaningful only in memory)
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
//   V7  The page's directory entry holds its free bytes (0 for page 1) and
//       names the frame holding the page, or 15 when no frame holds it.
//   V8  The directory is a 2018-byte record in slot 1 of page 1, word 0 is
//       1007, 1 <= highest < 1007, and every page above the highest has the
//       entry 2024 in no frame.
//   V9  Frame 0 holds page 1 and is pinned; every other frame holds no page
//       or a distinct page in use; the clock hand is a frame number.
//   V10 Page 0, slot 1 holds the 12-byte record written at creation.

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

constexpr int kRecordAreaEnd = 2024;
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
constexpr int kNoFrame = 15;
constexpr int kPinned = 127;
constexpr int kDirectoryPage = 1;
constexpr int kDirectoryLength = 2 * (2 + kVmPageCount);  // 2018
constexpr int kPage0RecordLength = 12;
constexpr int kMaxFrames = 14;  // frame numbers 0..14 fit the entry's 4 bits

static_assert(kDirectoryLength == kVmMaxData);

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

void format_empty(uint8_t* page) {
  std::memset(page, 0, kVmPageSize);
  wr16(page, kOffFree, kRecordAreaEnd);
}

// ---- The frame table ----

struct PageFrame {
  int16_t page;  // -1 = none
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
  PageFrame frame[kMaxFrames + 1];
};

FrameTable* table = nullptr;
std::string backing_path;

PageFrame& frame_at(int f) { return table->frame[f]; }
uint8_t* directory() { return table->frame[0].buffer + 2; }  // the record's data
int highest_page() { return rd16(directory(), 2); }
uint16_t dir_entry(int page) { return rd16(directory(), 2 * (2 + page)); }
int entry_frame(int page) { return dir_entry(page) >> 12; }
int entry_free(int page) { return dir_entry(page) & 0x0FFF; }
void set_dir_entry(int page, int free_bytes, int frame) {
  wr16(directory(), 2 * (2 + page), (frame << 12) | (free_bytes & 0x0FFF));
  table->frame[0].dirty = true;
}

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
    set_dir_entry(fr.page, entry_free(fr.page), kNoFrame);
    fr.page = -1;
  }
  fr.pin = 1;
  fr.referenced = true;
  return f;
}

// Brings page p into a frame and returns the frame. The directory entry
// names the frame only once the read has succeeded.
int page_into_frame(int page) {
  if (page < 0 || page > highest_page()) raise_error(kErrVmBadPage);
  int f = entry_frame(page);
  if (f != kNoFrame) {
    frame_at(f).referenced = true;
    return f;
  }
  f = victim_frame();
  PageFrame& fr = frame_at(f);
  if (!read_page(table->file, page, fr.buffer)) raise_error(kErrDiskIo);
  fr.page = static_cast<int16_t>(page);
  fr.dirty = false;
  set_dir_entry(page, entry_free(page), f);
  return f;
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
  r.frame = page_into_frame(static_cast<int>(ptr >> 9));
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
// -1: none has room.
int choose_page(int fp) {
  const int needed = fp + 2;
  const int n = table->frames;
  int f = table->hand == 0 ? n : table->hand;
  for (int i = 0; i < n; ++i) {
    const PageFrame& fr = frame_at(f);
    if (fr.page > 0 && fr.pin != kPinned && entry_free(fr.page) >= needed) return fr.page;
    f = f == 1 ? n : f - 1;
  }
  // Page 0 counts as held by no frame here, unless its frame is pinned: a
  // pinned page is never compacted under the pointers it protects.
  const int highest = highest_page();
  for (int p = 0; p <= highest; ++p) {
    const int f = entry_frame(p);
    const bool free_of_frames = f == kNoFrame || (p == 0 && frame_at(f).pin != kPinned);
    if (free_of_frames && entry_free(p) >= needed) return p;
  }
  return -1;
}

// Adds an empty page at the end of the file and returns its frame.
int add_page() {
  const int page = highest_page() + 1;
  if (page >= kVmPageCount) raise_error(kErrVmemFull);
  const int f = victim_frame();
  PageFrame& fr = frame_at(f);
  format_empty(fr.buffer);
  if (!write_page(page, fr.buffer)) raise_error(kErrDiskFull);
  fr.page = static_cast<int16_t>(page);
  fr.dirty = false;
  wr16(directory(), 2, page);
  set_dir_entry(page, kRecordAreaEnd, f);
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

// Undoes a partial vm_open.
void close_store() {
  if (table != nullptr) {
    for (int f = 0; f <= table->frames; ++f) mem_free(table->frame[f].buffer);
    int file = table->file;
    mem_free(table);
    table = nullptr;
    bf_discard(file);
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

// Checks the bytes of one page against V1-V7 (and V10 for page 0).
std::string check_page_bytes(int page, const uint8_t* pg) {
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
  int expect_free = page == kDirectoryPage ? 0 : free_bytes;
  if (entry_free(page) != expect_free)
    return say("V7 page %i: directory says %i free bytes, page %i", page, entry_free(page),
               expect_free);
  int f = entry_frame(page);
  if (f != kNoFrame && (f > table->frames || frame_at(f).page != page))
    return say("V7 page %i: directory names frame %i", page, f);
  if (f == kNoFrame) {
    for (int g = 0; g <= table->frames; ++g)
      if (frame_at(g).page == page)
        return say("V7 page %i: held by frame %i, directory says none", page, g);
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
  int f = entry_frame(page);
  if (f != kNoFrame && f <= table->frames && frame_at(f).page == page) return frame_at(f).buffer;
  if (!read_page(table->file, page, copy.data())) {
    *error = say("page %i cannot be read", page);
    return nullptr;
  }
  return copy.data();
}

std::string check_directory() {
  const uint8_t* pg = frame_at(0).buffer;
  if (rd16(pg, kOffSlots) < 1 || rd16(pg, slot_off(1)) != 0 || rd16(pg, 0) != kDirectoryLength)
    return say("V8 page 1: slot 1 does not hold the directory");
  if (rd16(directory(), 0) != kVmPageCount)
    return say("V8 directory: %i page entries", rd16(directory(), 0));
  const int highest = highest_page();
  if (highest < 1 || highest >= kVmPageCount) return say("V8 directory: highest page %i", highest);
  for (int p = highest + 1; p < kVmPageCount; ++p)
    if (dir_entry(p) != ((kNoFrame << 12) | kRecordAreaEnd))
      return say("V8 directory: unused page %i has entry %i", p, dir_entry(p));
  const PageFrame& f0 = frame_at(0);
  if (f0.page != kDirectoryPage || f0.pin != kPinned || entry_frame(kDirectoryPage) != 0)
    return say("V9 frame 0 does not hold the pinned directory");
  if (table->hand < 0 || table->hand > table->frames) return say("V9 clock hand %i", table->hand);
  for (int f = 1; f <= table->frames; ++f) {
    int p = frame_at(f).page;
    if (p < 0) continue;
    if (p > highest || p == kDirectoryPage) return say("V9 frame %i holds page %i", f, p);
    if (entry_frame(p) != f)
      return say("V9 frame %i holds page %i, directory says frame %i", f, p, entry_frame(p));
  }
  return {};
}

}  // namespace

int vm_open(int frames, const char* path) {
  vm_exit();
  const int n = std::clamp(frames, 1, kMaxFrames);
  const int file = bf_create(path);
  if (file < 0) return 0;
  backing_path = path;
  struct Undo {  // removes a half-made store when a raise leaves vm_open
    bool armed = true;
    int file;
    ~Undo() {
      if (!armed) return;
      if (table != nullptr)
        close_store();
      else
        bf_discard(file);
      unlink(backing_path.c_str());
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
  // Page 1: the directory.
  format_empty(page.data());
  wr16(page.data(), 0, kDirectoryLength);
  uint8_t* dir = page.data() + 2;
  wr16(dir, 0, kVmPageCount);
  wr16(dir, 2, kDirectoryPage);
  wr16(dir, 4, page0_free);
  wr16(dir, 6, 0);
  for (int p = 2; p < kVmPageCount; ++p) wr16(dir, 2 * (2 + p), kRecordAreaEnd);
  wr16(page.data(), slot_off(1), 0);
  wr16(page.data(), kOffSlots, 1);
  wr16(page.data(), kOffRecords, 1);
  wr16(page.data(), kOffTop, footprint(kDirectoryLength));
  wr16(page.data(), kOffFree, kRecordAreaEnd - footprint(kDirectoryLength) - 2);
  if (bf_write(file, page.data(), kVmPageSize) != kVmPageSize) raise_error(kErrDiskFull);

  auto* t = static_cast<FrameTable*>(mem_alloc_or_raise(sizeof(FrameTable)));
  std::memset(t, 0, sizeof *t);
  t->frames = static_cast<int16_t>(n);
  t->page_size = kVmPageSize;
  t->file = static_cast<int16_t>(file);
  for (int f = 0; f <= n; ++f) t->frame[f] = PageFrame{-1, false, false, 0, nullptr};
  table = t;
  for (int f = 0; f <= n; ++f)
    t->frame[f].buffer = static_cast<uint8_t*>(mem_alloc_or_raise(kVmPageSize));
  if (!read_page(file, kDirectoryPage, t->frame[0].buffer)) raise_error(kErrDiskIo);
  PageFrame& f0 = t->frame[0];
  f0.page = kDirectoryPage;
  f0.pin = kPinned;
  f0.referenced = true;
  for (int p = 0; p < kVmPageCount; ++p) set_dir_entry(p, entry_free(p), kNoFrame);
  set_dir_entry(kDirectoryPage, 0, 0);
  f0.dirty = false;
  undo.armed = false;
  return 1;
}

void vm_exit() {
  if (table == nullptr) return;
  close_store();
  unlink(backing_path.c_str());
  backing_path.clear();
}

bool vm_is_open() { return table != nullptr; }

VmPtr vm_alloc(int length) {
  require_open();
  length = std::clamp(length, 0, kVmMaxData);
  const int fp = footprint(length);
  const int chosen = choose_page(fp);
  const int f = chosen < 0 ? add_page() : page_into_frame(chosen);
  PageFrame& fr = frame_at(f);
  uint8_t* pg = fr.buffer;
  const int page = fr.page;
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
    set_dir_entry(page, rd16(pg, kOffFree), f);
    raise_error(kErrVmNoRoom);
  }
  make_room(pg, fp);
  const int at = rd16(pg, kOffTop);
  wr16(pg, at, length);
  wr16(pg, slot_off(slot), at);
  wr16(pg, kOffTop, at + fp);
  wr16(pg, kOffFree, rd16(pg, kOffFree) - fp);
  wr16(pg, kOffRecords, rd16(pg, kOffRecords) + 1);
  set_dir_entry(page, rd16(pg, kOffFree), f);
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
  frame_at(page_into_frame(static_cast<int>(record >> 9))).dirty = true;
}

void vm_free(VmPtr record) {
  if (record == 0) return;
  require_open();
  Resolved r = resolve(record);
  uint8_t* pg = r.page;
  const bool had_bytes = r.entry != kSlotNoBytes;
  // A slot that never got its bytes (after -105) has no footprint.
  wr16(pg, kOffFree, rd16(pg, kOffFree) + (had_bytes ? footprint(r.length) : 0));
  if (had_bytes) wr16(pg, kOffRecords, rd16(pg, kOffRecords) - 1);
  wr16(pg, slot_off(r.slot), kSlotFree + rd16(pg, kOffFirstFree));
  wr16(pg, kOffFirstFree, r.slot);
  if (r.slot == rd16(pg, kOffSlots)) trim_slots(pg);
  frame_at(r.frame).dirty = true;
  set_dir_entry(static_cast<int>(record >> 9), rd16(pg, kOffFree), r.frame);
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
  frame_at(page_into_frame(static_cast<int>(record >> 9))).pin = static_cast<uint8_t>(mark);
}

std::string vm_check() {
  if (table == nullptr) return "vmem store not open";
  std::string e = check_directory();
  if (!e.empty()) return e;
  for (int p = 0; p <= highest_page(); ++p) {
    e = vm_check_page(p);
    if (!e.empty()) return e;
  }
  return {};
}

std::string vm_check_page(int page_no) {
  if (table == nullptr) return "vmem store not open";
  if (page_no < 0 || page_no > highest_page()) return say("page %i is not in use", page_no);
  std::array<uint8_t, kVmPageSize> copy;
  std::string error;
  const uint8_t* pg = page_for_check(page_no, copy, &error);
  if (pg == nullptr) return error;
  return check_page_bytes(page_no, pg);
}

int vm_pages_in_use() { return table ? highest_page() + 1 : 0; }

uint8_t* vm_page_bytes(int page_no) {
  require_open();
  return frame_at(page_into_frame(page_no)).buffer;
}

void vm_dirty_page(int page_no) {
  require_open();
  frame_at(page_into_frame(page_no)).dirty = true;
}
