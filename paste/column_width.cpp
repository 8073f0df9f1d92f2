/*
 * Runs the ruler's width dialogue: a fresh select turns width mode on if needed, picks the column
 * range and repeats a question until an answer ends without an arrow key. Each accepted answer
 * changes the grid, lays it out, redraws the view and may be journalled. An event hook shares the
 * area's width_mode flag with the select handler and clears it once another item is addressed.
 */
#include "paste/column_width.hpp"

#include <algorithm>
#include <string_view>

#include "paste/paste_area.hpp"
#include "screen/keyboard.hpp"
#include "support/format.hpp"
#include "support/scan.hpp"
#include "ui/journal.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

namespace {

constexpr int kAnswerMax = 72;

WindowItem* ruler_item() { return window_item(WindowId::TopLine); }

// Ends width mode when an event is aimed at any other item.
int end_mode_hook(void* area, int, Window*, WindowItem* item);

void end_width_mode(PasteArea& area) {
  hook_remove(end_mode_hook);
  area.width_mode = false;
  item_set_state(window_get(WindowId::TopLine), ruler_item(), kItemNormal);
  paste_draw_ruler(area);
  message_clear();
}

// An event without an item leaves the mode on. The return value is 0 either way.
int end_mode_hook(void* area, int, Window*, WindowItem* item) {
  if (item != nullptr && item != ruler_item()) end_width_mode(*static_cast<PasteArea*>(area));
  return 0;
}

void start_width_mode(PasteArea& area, Window* window, WindowItem* item) {
  item_set_state(window, item, kItemPressed);
  hook_add(end_mode_hook, &area);
  area.width_mode = true;
  paste_draw_ruler(area);
  message_show("Set column width(s)");
}

// One question and its answer. Returns the direction to ask again with (+1
// or -1), or 0 when the command ends.
int ask_width(PasteArea& area, int first, int last) {
  Grid& grid = area.grid;
  char first_name[2];
  char last_name[2];
  grid_column_name(first, first_name);
  grid_column_name(last, last_name);
  char text[kMessageWidth + 1];
  const int shown =
      first == last
          ? fmt_print(text, sizeof text, "[W%i] Set width of column %ac%ac to (N/\x1b/\x1a): ",
                      static_cast<int>(grid_column(grid, first).width), first_name[0],
                      first_name[1])
          : fmt_print(text, sizeof text,
                      "Set width of columns %ac%ac:%ac%ac to (N/\x1b/\x1a): ", first_name[0],
                      first_name[1], last_name[0], last_name[1]);
  message_show(std::string_view(text, static_cast<size_t>(shown)));
  char buf[kAnswerMax + 1];
  int end_key = 0;
  const int count = prompt_line(buf, kAnswerMax + 1, &end_key);
  const int direction = end_key == kKeyRight ? 1 : end_key == kKeyLeft ? -1 : 0;
  // The count includes the ending key, so 1 means nothing was typed. That ends the command unless
  // the key was an arrow, which then steps by the default n of 1.
  if (count == 0 || (count == 1 && direction == 0)) {
    message_clear();
    return 0;
  }
  std::string_view answer(buf, static_cast<size_t>(count - 1));
  int n = 1;
  const size_t b = answer.find_first_not_of(' ');
  if (b != std::string_view::npos) {
    int16_t value = 0;
    if (fmt_scan(answer, "%i", &value) != 1) {
      char alert[kMessageWidth + 1];
      const int a = fmt_print(alert, sizeof alert, "Can't set column width(s) to %b", answer);
      message_alert(std::string_view(alert, static_cast<size_t>(a)));
      return 0;
    }
    n = value;
  }
  // Zero fits the columns even when an arrow ended the answer; the arrow then still makes the
  // caller ask again.
  if (n == 0) {
    message_clear();
    grid_fit_widths(grid, first, last, false);
  } else {
    for (int k = first; k <= last; ++k) {
      const GridColumn c = grid_column(grid, k);
      // Width 10 with "3" and Left gives 10 - 3 = 7; width 2 would give -1 and is held at 1.
      const int width =
          std::clamp(direction == 0 ? n : c.width + direction * n, 1, kColumnWidthMax);
      grid_set_column(grid, k, c.start, width, c.rows);
    }
  }
  grid_layout(grid);
  paste_draw_view(area);
  if (macro_link_mode() != 0) {
    const JournalReference& ref = area.reference;
    // Columns are written relative to the reference cell, and n as typed, before any clamping.
    journal_write(JournalKind::Cwidth, first - ref.paste_column, last - ref.paste_column, n,
                  direction > 0   ? "R"
                  : direction < 0 ? "L"
                                  : "");
  }
  return direction;
}

}  // namespace

void paste_width_select(PasteArea& area, int select, Window* window, WindowItem* item) {
  // A select that is still held from the previous event is ignored, so one press asks once.
  if (select != 1 || item->last_select == 1) return;
  if (!area.width_mode) start_width_mode(area, window, item);
  int first = std::clamp(area.areas.cursor.column, 0, kGridColumns - 1);
  int last = first;
  if (area.pick.exists()) {
    first = std::clamp<int>(area.pick.first_column, 0, kGridColumns - 1);
    // Clamping last to at least first keeps the range from being empty.
    last = std::clamp<int>(area.pick.last_column, first, kGridColumns - 1);
  }
  while (ask_width(area, first, last) != 0) {
  }
  // The questions overwrote the mode's message, so it is put back if the mode is still on.
  if (area.width_mode) message_show("Set column width(s)");
}
