#pragma once
// What the Paste Area commands of this folder share: their keys' states,
// alerts and messages with a filled-in text, the pick as a block of cells,
// and the pick less the journal's reference cell.

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "ops/grid_transfer.hpp"
#include "paste/paste_area.hpp"
#include "storage/near_heap.hpp"
#include "support/format.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"

namespace ops_internal {

inline WindowItem* key(ItemId id) { return menu_item(id); }
inline bool key_pressed(ItemId id) { return (menu_item(id)->state & kItemPressed) != 0; }
// Sets a key's state in its own menu (drawn when that menu is shown).
inline void key_set(ItemId id, int state) {
  item_set_state(menu_window_of(id), menu_item(id), state);
}

// message_alert / message_show of `format` filled with `args`.
template <class... Args>
int alert(std::string_view format, const Args&... args) {
  char text[kMessageWidth + 1];
  const int n = fmt_print(text, sizeof text, format, args...);
  return message_alert(std::string_view(text, static_cast<size_t>(n)));
}
template <class... Args>
void show(std::string_view format, const Args&... args) {
  char text[kMessageWidth + 1];
  const int n = fmt_print(text, sizeof text, format, args...);
  message_show(std::string_view(text, static_cast<size_t>(n)));
}

// A near-heap work buffer, freed on every way out. Raises "Memory full"
// when the heap refuses.
class WorkBuffer {
 public:
  explicit WorkBuffer(int size)
      : bytes_(static_cast<char*>(mem_alloc_or_raise(static_cast<size_t>(std::max(size, 1))))) {}
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  ~WorkBuffer() { mem_free(bytes_); }
  char* get() { return bytes_; }

 private:
  char* bytes_;
};

inline CellBlock pick_block(const PastePick& p) {
  return {p.first_column, p.first_row, p.last_column, p.last_row};
}

// A block's corners less the reference cell, in journal order.
struct JournalRegion {
  int c1, r1, c2, r2;
};
inline JournalRegion journal_region(const JournalReference& ref, const CellBlock& b) {
  return {b.first_column - ref.paste_column, b.first_row - ref.paste_row,
          b.last_column - ref.paste_column, b.last_row - ref.paste_row};
}

}  // namespace ops_internal
