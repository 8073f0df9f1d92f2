#pragma once
// The vmem store: the program's variable-size records (Paste Area cell texts
// and the nodes of the keyed indexes) kept in slotted 2048-byte pages of a
// backing file, of which only a few are held in memory frames at a time.
//
// A record is named for life by its VmPtr (page * 512 + slot). Asking for a
// record brings its page into a frame and yields a pointer to the record's
// bytes inside the frame. That pointer is valid only until the next store
// operation that may bring another page in (vm_alloc, vm_store, vm_copy,
// vm_ptr of a record in another page, any index operation) unless the
// record's frame is pinned in between. A caller that writes through the
// pointer calls vm_dirty afterwards.
//
// Every failure is raised through the error trap, never returned:
//   -2 a page could not be written, -3 a page could not be read,
//   -4 no near memory, -101 every frame pinned, -102 a VmPtr naming slot 0,
//   a slot beyond the page's slots or a free slot, -105 a page chosen for a
//   record has too few free bytes, -107 compaction found the free-byte count
//   wrong or a page's free-slot list broken, -108 "Virtual memory full" (the
//   store has reached its page limit, or its backing file cannot grow),
//   -109 a VmPtr naming a page not in use.
// -108 and -109 are raised before anything changes. Every failure leaves the
// store consistent (vm_check passes), except that -107 reports a page found
// damaged.
//
// One store exists per run: vm_open at start-up, vm_exit at exit.

#include <cstdint>
#include <string>
#include <string_view>

using VmPtr = std::uint32_t;

inline constexpr int kVmPageSize = 2048;
// Pages a store can hold at most: every page number a VmPtr carries (23
// bits above the 9 of the slot), pages 0 .. 8,388,606, a backing file of
// 16 GB. Within that the store is bounded by the disk: when the backing file
// cannot grow, allocation raises "Virtual memory full" (-108).
inline constexpr int kVmMaxPages = 8388607;
// Pages of one directory group: group g is pages g * 1007 .. g * 1007 + 1006,
// and page g * 1007 + 1 holds its directory (page 1 for group 0). Directory
// pages never receive records.
inline constexpr int kVmGroupPages = 1007;
// Frames for ordinary pages; frame 0 holds a directory page besides them.
inline constexpr int kVmFrames = 6;
// Largest data length of a record; the program's callers make at most
// kVmMaxRecord bytes.
inline constexpr int kVmMaxData = 2018;
inline constexpr int kVmMaxRecord = 2012;

enum : int {
  kErrVmAllPinned = -101,
  kErrVmBadPointer = -102,
  kErrVmNoRoom = -105,
  kErrVmCompaction = -107,
  kErrVmBadPage = -109,
};

// Creates the backing file at `path`, writes pages 0 and 1, allocates the
// frame table and `frames` frames (1..14; the program uses kVmFrames) and
// loads the directory. The store may grow to `page_limit` pages (clamped to
// 2..kVmMaxPages; the program's store has no limit of its own), as far as
// the disk lets the backing file grow. Returns 1, or 0 when the file cannot
// be created (bf_create: a name that exists is never taken over; errno tells
// why). Raises -2 when the first pages
// cannot be written, -3, -4; on a raise the store stays closed and the file
// is removed.
int vm_open(int frames, const char* path, int page_limit = kVmMaxPages);

// Drops the backing file's cached blocks unwritten, frees the frames and
// deletes the file. Nothing in the store survives. Harmless when closed.
void vm_exit();

bool vm_is_open();

// A new record of `length` data bytes (clamped to 0..kVmMaxData); its bytes
// are not initialised. It goes to a page held in a frame when one has room,
// else to the lowest page with room, else to a new page at the end of the
// backing file.
[[nodiscard]] VmPtr vm_alloc(int length);

// A new record holding `length` bytes (clamped to 0..kVmMaxRecord) copied
// from `bytes`, which may point into the store (a pointer from vm_ptr).
[[nodiscard]] VmPtr vm_store(const void* bytes, int length);
[[nodiscard]] inline VmPtr vm_store(std::string_view bytes) {
  return vm_store(bytes.data(), bytes.size() > static_cast<std::size_t>(kVmMaxRecord)
                                    ? kVmMaxRecord
                                    : static_cast<int>(bytes.size()));
}

// A new record with the same length and bytes as `source`; 0 gives 0.
[[nodiscard]] VmPtr vm_copy(VmPtr source);

// Pointer to the record's data bytes in its frame; `length` (when not null)
// receives the data length. A slot in use without bytes gives length 0. A
// VmPtr into a directory page raises -102: those records are the store's own.
[[nodiscard]] std::uint8_t* vm_ptr(VmPtr record, int* length);

// The record's data length.
[[nodiscard]] int vm_length(VmPtr record);

// Marks the record's page changed. Call after writing through vm_ptr.
void vm_dirty(VmPtr record);

// Frees the record and its slot; 0 does nothing. The VmPtr must not be used
// again (it may be handed out anew). Freeing a page's highest slot gives
// back every free slot at the end of its slot directory: the slot count
// falls to the highest slot still in use, and each slot given back returns
// its 2-byte entry to the page's free bytes.
void vm_free(VmPtr record);

// Pins the frame holding the record and returns its previous pin mark (0 for
// a 0 VmPtr). vm_unpin puts the mark back, so pins nest. A pinned frame is
// never chosen for another page, so pointers into it stay valid.
int vm_pin(VmPtr record);
void vm_unpin(VmPtr record, int mark);

// ---- Checks and test hooks ---------------------------------------------------

// Walks every page in use (from its frame, or from the backing file when it
// is in no frame, without disturbing the frames), the page directory, the
// free-space summary and the frame table. Returns an empty string when every
// invariant holds, else a text naming the first one broken ("V5 page 7: free
// bytes 100, counted 98"). The invariants are numbered in vmem.cpp.
[[nodiscard]] std::string vm_check();

// The same for one page and its directory entry.
[[nodiscard]] std::string vm_check_page(int page_no);

// Number of pages in use (the highest page in use + 1), directory pages
// included.
int vm_pages_in_use();

// The page limit the store was opened with.
int vm_page_limit();

// The free bytes the directory records for a page (0 for a directory page).
// Brings the page's directory page into frame 0.
int vm_directory_entry(int page_no);

// The 2048 bytes of a page, brought into a frame (a directory page into
// frame 0). For tests that inspect the layout or damage a page on purpose;
// call vm_dirty_page after changing it, which for a directory page also takes
// its entries into the free-space summary.
std::uint8_t* vm_page_bytes(int page_no);
void vm_dirty_page(int page_no);
