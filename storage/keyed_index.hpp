#pragma once
// Keyed indexes: ordered maps from signed keys to values, held as B+-trees
// whose nodes are records of the vmem store. The key type, chosen at
// ix_create, sets both widths: type 3 maps 32-bit keys to 32-bit values,
// type 4 (wide) 64-bit keys to 64-bit values. The program keeps two: the
// Report File's LineIndex (key = page and line, value = file offset) and the
// Paste Area's CellIndex (key = column and row, value = VmPtr of the cell
// text, type 3). Both use node size kIxNodeSize.
//
// Every operation on keys and values but ix_insert_run comes in two forms,
// for 32-bit and for 64-bit keys and values; an index is reached through the
// form of its width only (the other raises -127). In an index created with kIxFillRuns, keys
// arriving in increasing order (appended, or runs growing in front of other
// keys) fill the nodes they go to; otherwise a full node splits in half
// (see "Splits" in keyed_index.cpp).
//
// An open index is a handle 0..8. Besides look-up, insertion and deletion,
// an index keeps a cursor, a (node, entry, used) triple, so callers walk it
// in key order with ix_next / ix_prev, and the descent path of its last
// look-up, so that a run of keys inserted in increasing order right after
// the look-up or insertion of the preceding key can skip the descent
// (ix_insert_here).
//
// Errors: a handle outside 0..8 raises -122, a handle not open -123, through
// the caller's trap. The operations marked "trapped" run under their own trap
// and return any code the store raises inside as their (negative) result;
// such a failure changes nothing in the index (the store needs at least
// three frames: a merge holds three nodes at once). Other codes: -120 an index
// without a root, -121 a tree deeper than the descent path, -124 a node
// missing from its parent, -125 ix_create with unknown flags, -126 a step with no
// cursor node, -127 (raised) an operation of the other width than the
// index's.

#include <cstdint>
#include <string>

#include "storage/vmem.hpp"

inline constexpr int kIxNodeSize = 2000;
inline constexpr int kIxKeyType = 3;      // 4-byte signed keys, 4-byte values
inline constexpr int kIxKeyTypeWide = 4;  // 8-byte signed keys, 8-byte values
inline constexpr int kIxMaxOpen = 9;
// ix_create flag: splits follow runs of increasing keys, so that appending
// fills leaves and internal nodes instead of leaving them half full.
inline constexpr int kIxFillRuns = 1;
// Greatest key of each type; ends the rightmost node of every level, never a
// real key.
inline constexpr std::int32_t kIxSentinelKey = 2147483647;
inline constexpr std::int64_t kIxSentinelKeyWide = 9223372036854775807;

enum : int {
  kErrIxNoRoot = -120,
  kErrIxTooDeep = -121,
  kErrIxBadHandle = -122,
  kErrIxNotOpen = -123,
  kErrIxLostNode = -124,
  kErrIxFlags = -125,
  kErrIxNoCursor = -126,
  kErrIxWidth = -127,
};

// A key made of two signed 16-bit words, the high word ordering first:
// LineIndex (page, line), CellIndex (column, row). Keys compare as signed
// 32-bit numbers, so the low word orders as unsigned within one high word.
constexpr std::int32_t ix_key(std::int16_t high, std::int16_t low) {
  return static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16) |
      static_cast<std::uint16_t>(low));
}
constexpr std::int16_t ix_key_high(std::int32_t key) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(key) >> 16);
}
constexpr std::int16_t ix_key_low(std::int32_t key) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(key) & 0xFFFF);
}

// A wide key made of a high part of 48 bits and a low part of 16, the high
// part ordering first: the LineIndex's (page, line), with page numbers
// 0 .. 2^47 - 1 and line numbers 0 .. 65535 (a page holds at most 32767
// lines). Requires: 0 <= high < 2^47 for keys that order like their parts.
constexpr std::int64_t ix_wide_key(std::int64_t high, std::uint16_t low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 16) | low);
}
constexpr std::int64_t ix_wide_key_high(std::int64_t key) { return key >> 16; }
constexpr std::uint16_t ix_wide_key_low(std::int64_t key) {
  return static_cast<std::uint16_t>(static_cast<std::uint64_t>(key) & 0xFFFF);
}

// Makes a new, empty index of key type 3 or 4 in the store. Node size is
// clamped to room for at least 6 entries (73 bytes for type 3, 121 for type
// 4) and at most 2012 bytes; a node holds (node size - 25) / (key length +
// value length) entries: 246 (type 3) or 123 (type 4) for kIxNodeSize.
// `flags` is 0 or kIxFillRuns. Returns the VmPtr of its header, or 0 for
// another key type. Other flags raise -125; store errors are raised.
[[nodiscard]] VmPtr ix_create(int node_size, int flags, int key_type);

// Opens the index whose header is `header`: handle 0..8, or -1 when nine are
// open. Raises -4 when no descriptor can be allocated, and store errors.
[[nodiscard]] int ix_open(VmPtr header);

// Frees the handle and writes the entry count back into the header (a
// store error there is raised, the handle is free all the same). The index
// itself stays in the store and may be opened again.
void ix_close(int handle);

// Frees every node below the root and makes the root an empty leaf; the
// values are not touched (records they name are the caller's to free
// first). Raises store errors.
void ix_clear(int handle);

// Trapped. Looks the key up and places the cursor on the first entry whose
// key is not smaller (used when found exactly). `data` always receives that
// entry's value (0 when the key is above every key). 1 present, 0 absent.
[[nodiscard]] int ix_find(int handle, std::uint32_t* data, std::int32_t key);
[[nodiscard]] int ix_find(int handle, std::uint64_t* data, std::int64_t key);

// Trapped. 1 inserted, 0 already present (nothing changed). The cursor is
// left on the new entry.
[[nodiscard]] int ix_insert(int handle, std::uint32_t data, std::int32_t key);
[[nodiscard]] int ix_insert(int handle, std::uint64_t data, std::int64_t key);

// Trapped. Inserts without a descent into the leaf the previous operation
// on this index left on its path, when the key belongs to that leaf; falls
// back to a full insertion otherwise. A key already present gets the new
// value. 1, or a negative code.
[[nodiscard]] int ix_insert_here(int handle, std::uint32_t data, std::int32_t key);
[[nodiscard]] int ix_insert_here(int handle, std::uint64_t data, std::int64_t key);

// Trapped, for a wide index only. Inserts keys[0..count) with their values
// as ix_insert_here would one after another, but a run of increasing keys
// that falls into one gap of the remembered leaf goes in at once, as many as
// the leaf has room for, with one move of the entries after the gap. Each
// key's insertion is whole: a failure leaves the keys before the one that
// failed inserted and returns its code. The sentinel key is passed over.
// 1, or a negative code.
[[nodiscard]] int ix_insert_run(int handle, const std::uint64_t* data, const std::int64_t* keys,
                                int count);

// Trapped. The result of ix_find; when 1, the entry's value becomes `data`.
[[nodiscard]] int ix_replace(int handle, std::uint32_t data, std::int32_t key);
[[nodiscard]] int ix_replace(int handle, std::uint64_t data, std::int64_t key);

// Trapped. 1 deleted (`data` receives its value), 0 absent. The cursor is
// left before the entry that followed the deleted one.
[[nodiscard]] int ix_delete(int handle, std::uint32_t* data, std::int32_t key);
[[nodiscard]] int ix_delete(int handle, std::uint64_t* data, std::int64_t key);

// Trapped. Steps the cursor forwards (backwards) and delivers that entry:
// 0 with `data` and `key` set, -1 at the end (data 0), -126 when the index
// has no cursor node (before any look-up). The cursor never leaves the
// entries: stepping past an end and back delivers the end entry again.
[[nodiscard]] int ix_next(int handle, std::uint32_t* data, std::int32_t* key);
[[nodiscard]] int ix_next(int handle, std::uint64_t* data, std::int64_t* key);
[[nodiscard]] int ix_prev(int handle, std::uint32_t* data, std::int32_t* key);
[[nodiscard]] int ix_prev(int handle, std::uint64_t* data, std::int64_t* key);

// Places the cursor after the last entry: ix_prev then delivers the greatest
// key, ix_next returns -1. Raises store errors.
void ix_last(int handle);

// Number of entries (kept in the descriptor).
[[nodiscard]] std::int32_t ix_count(int handle);

// The index's key type, 3 or 4.
[[nodiscard]] int ix_key_type(int handle);

// ---- Checks ---------------------------------------------------------------------

// Walks the whole tree: node fields, sorted keys, entry counts, sibling
// links, separators equal to the last key of the child they name, the
// sentinel ending every rightmost node, leaves at one depth, the entry count.
// Returns an empty string when every invariant holds, else a text naming the
// first one broken. The invariants are numbered in keyed_index.cpp.
[[nodiscard]] std::string ix_check(int handle);

// The cheap check for every step of a long run: only the nodes on the
// descent path and the cursor node, each against its own rules and its
// parent's separator.
[[nodiscard]] std::string ix_check_path(int handle);
