#include "paste/paste_transfer.hpp"

#include <algorithm>
#include <cstring>

#include "area/area_cursor.hpp"
#include "area/pick.hpp"
#include "core/error_trap.hpp"
#include "paste/grid.hpp"
#include "paste/paste_area.hpp"
#include "report/report_file.hpp"
#include "screen/keyboard.hpp"
#include "storage/near_heap.hpp"
#include "support/format.hpp"
#include "ui/journal.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

namespace {

constexpr char kDownArrow[] = "\x19";
constexpr char kRightArrow[] = "\x1a";
// A batch of report lines holds at most this many bytes of copies (the
// program's small heap of old); it always holds at least one line.
constexpr long kBatchBytes = 64 * 1024;

// One report line copied from the pick's left position.
struct LineCopy {
  LineCopy* next;
  int length;
  char text[1];  // `length` bytes
};

// A singly linked list of line copies in the near heap, freed as a whole.
class LineBatch {
 public:
  LineBatch() = default;
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;
  ~LineBatch() { clear(); }

  // Copies lines from `line` on, up to `bottom`, while memory and the batch
  // budget allow. Returns the number of lines loaded; raises "Memory full"
  // when not even one fits.
  int load(ReportFile& file, int page, int line, int bottom, int left, int right) {
    clear();
    LineCopy** tail = &head_;
    long bytes = 0;
    int loaded = 0;
    for (int l = line; l <= bottom && (loaded == 0 || bytes < kBatchBytes); ++l) {
      const std::string_view text = fetch_line(file, page, l, left, right);
      auto* node = static_cast<LineCopy*>(mem_alloc(sizeof(LineCopy) + text.size()));
      if (node == nullptr) break;
      node->next = nullptr;
      node->length = static_cast<int>(text.size());
      // An empty line may come without data: nothing to copy.
      if (!text.empty()) std::memcpy(node->text, text.data(), text.size());
      *tail = node;
      tail = &node->next;
      bytes += static_cast<long>(text.size()) + static_cast<long>(sizeof(LineCopy));
      ++loaded;
    }
    if (loaded == 0) raise_error(kErrMemoryFull);
    return loaded;
  }

  const LineCopy* head() const { return head_; }

  void clear() {
    while (head_ != nullptr) {
      LineCopy* next = head_->next;
      mem_free(head_);
      head_ = next;
    }
  }

 private:
  LineCopy* head_ = nullptr;
};

// The direction question. 1 below, 0 to the right, -1 cancelled.
int ask_direction() {
  char text[64];
  const int n = fmt_print(text, sizeof text, "Paste below or to right of existing data (%p/%p)? ",
                          kDownArrow, kRightArrow);
  for (;;) {
    message_show(std::string_view(text, static_cast<size_t>(n)));
    const int key = wait_key();
    if (key == kKeyDown || key == 'n') return 1;
    if (key == kKeyRight || key == 'y') return 0;
    if (key == kKeyEnter || key == kKeyEsc) {
      message_clear();
      return -1;
    }
  }
}

// Number of markers at positions left + 1 .. right.
int markers_inside(const ReportFile& file, int left, int right) {
  int count = 0;
  for (int p = std::max(left + 1, 0); p <= right && p < kLineMax; ++p) {
    if ((file.column_map[p] & kMarkerBit) != 0) ++count;
  }
  return count;
}

// The journal lines of a paste: the markers in force, then the Pst line.
void journal_paste(const PasteArea& area, const ReportPick& pick, bool below) {
  const uint16_t* column_map = area.report.file.column_map;
  // A line ends once it reaches 73 characters; the rest go on Cmarka lines.
  JournalLine line(JournalKind::Cmark);
  for (int p = 0; p < kLineMax; ++p) {
    if ((column_map[p] & kMarkerBit) == 0) continue;
    line.add(journal_row(JournalKind::Cmark).args, p + 1);
    if (line.length() >= 73) {
      line.write();
      line = JournalLine(JournalKind::Cmarka);
    }
  }
  line.write();
  const JournalReference& ref = area.reference;
  journal_write(JournalKind::Pst, pick.left - ref.report_position, pick.top - ref.report_line,
                pick.right - ref.report_position, pick.bottom - ref.report_line, below ? "D" : "R");
}

// Cuts the report pick into the grid. The block goes to columns
// first_column.., rows first_row..; K columns, N rows.
void transfer(PasteArea& area, const ReportPick& pick, bool below, int first_column, int first_row,
              int k_columns) {
  ReportFile& file = area.report.file;
  Grid& grid = area.grid;
  const int n_rows = pick.bottom - pick.top + 1;
  const GridExtent e = grid_extent(grid);
  const long total = static_cast<long>(k_columns) * n_rows;
  Progress progress = progress_start("%i%% transferred", total);
  long count = 1;
  LineBatch batch;
  bool first_batch = true;
  int target_row = first_row;
  for (int line = pick.top; line <= pick.bottom;) {
    const int loaded = batch.load(file, file.page.page, line, pick.bottom, pick.left, pick.right);
    int p = pick.left;
    for (int t = first_column; t < first_column + k_columns; ++t) {
      const ColumnSpan span = column_at(file, p);
      const int start = std::max<int>(span.found ? span.start : p, pick.left);
      const int end = std::min<int>(span.end, pick.right);
      const int w = std::max(end - start + 1, 0);
      p = end + 1;
      if (first_batch) {
        const GridColumn c = grid_column(grid, t);
        const int width = std::clamp(w, 1, kColumnWidthMax);
        if (below) {
          grid_set_column(grid, t, c.start, c.rows == 0 ? width : std::max<int>(c.width, width),
                          e.rows + n_rows);
        } else {
          grid_set_column(grid, t, c.start, width, n_rows);
        }
      }
      int r = target_row;
      const int offset = start - pick.left;
      for (const LineCopy* node = batch.head(); node != nullptr; node = node->next, ++r) {
        const int length = std::clamp(node->length - offset, 0, w);
        const std::string_view text(node->text + std::min(offset, node->length),
                                    static_cast<size_t>(length));
        if (node == batch.head()) {
          grid_write_cell(grid, t, r, text);
        } else {
          grid_add_cell(grid, t, r, text);
        }
        progress_update(progress, count++);
      }
    }
    first_batch = false;
    target_row += loaded;
    line += loaded;
  }
}

// Makes the Paste Area current with the cursor at (x, y) and draws it.
void enter_paste_area(PasteArea& area, int x, int y) {
  menus_show_area(AreaKind::Paste);
  area_set_cursor(area.areas, x, y);
  area_make_visible(area.areas, x, y);
  draw_all();
}

}  // namespace

bool paste_cut_into_grid(PasteArea& area, const ReportPick& pick, bool below) {
  Grid& grid = area.grid;
  const GridExtent e = grid_extent(grid);
  const int k_columns = 1 + markers_inside(area.report.file, pick.left, pick.right);
  const int n_rows = std::max(pick.bottom - pick.top + 1, 0);
  // A block to the right starts at row 0, so it must fit in the rows too.
  const int rows_before = below ? e.rows : 0;
  if (rows_before + n_rows > kGridRows) {
    message_alert("Too many rows -- Paste Area full");
    return false;
  }
  if ((below && k_columns > kGridColumns) || (!below && e.columns + k_columns > kGridColumns)) {
    message_alert("Too many columns -- Paste Area full");
    return false;
  }
  const int first_column = below ? 0 : e.columns;
  const int first_row = below ? e.rows : 0;
  const int last_column = first_column + k_columns - 1;
  if (n_rows > 0) {
    // A store failure keeps the cells written so far; the touched columns
    // are recounted so that the column table matches them again.
    const int rc =
        run_protected([&] { transfer(area, pick, below, first_column, first_row, k_columns); });
    if (rc != 0) {
      run_protected([&] { grid_recount(grid, first_column, last_column, false); });
      raise_error(rc);
    }
  }
  area.pick =
      PastePick{static_cast<int16_t>(first_column), static_cast<int16_t>(first_row),
                static_cast<int16_t>(last_column), static_cast<int16_t>(first_row + n_rows - 1),
                static_cast<int16_t>(below ? 1 : 0)};
  grid_recount(grid, first_column, last_column, true);
  return true;
}

void paste_enter_area(PasteArea& area) {
  Areas& areas = area.areas;
  area_cursor_remember(areas, AreaKind::Report);
  menus_show_area(AreaKind::Paste);
  area_cursor_recall(areas, AreaKind::Paste);
  area.pick.first_column = -1;
  area_make_visible(areas, areas.cursor.x, areas.cursor.y);
  draw_all();
  area_cursor_place(areas);
}

int paste_from_report(PasteArea& area) {
  Areas& areas = area.areas;
  ReportPick& report_pick = area.report.pick;
  const bool has_pick = report_pick.exists();
  const GridExtent e = grid_extent(area.grid);
  bool below = report_pick.paste_below != 0;
  if (has_pick && e.columns > 0) {
    const int answer = ask_direction();
    if (answer < 0) return 0;
    below = answer == 1;
  }
  if (!has_pick) {
    paste_enter_area(area);
    journal_write_as(JournalKind::Pst, "");
    if (macro_link_mode() != 0) area.reference.set_paste(areas.cursor.column, areas.cursor.y);
    return 1;
  }

  char text[32];
  const int n = fmt_print(text, sizeof text, "Pasting (%p)...", below ? kDownArrow : kRightArrow);
  message_show(std::string_view(text, static_cast<size_t>(n)));
  const ReportPick pick = report_pick;
  area_cursor_remember(areas, AreaKind::Report);
  if (!paste_cut_into_grid(area, pick, below)) return 0;
  report_pick.paste_below = below ? 1 : 0;
  const int x = below ? 0 : grid_column(area.grid, area.pick.first_column).start;
  const int y = area.pick.first_row;
  enter_paste_area(area, x, y);
  if (macro_link_mode() != kMacroExecuting) {
    const ItemId key = below ? ItemId::PasteRow : ItemId::PasteCol;
    item_set_state(menu_window_of(key), menu_item(key), kItemPressed);
    pick_extend_start(areas);
  }
  journal_paste(area, pick, below);
  if (macro_link_mode() != 0) area.reference.set_paste(areas.cursor.column, areas.cursor.y);
  area_cursor_place(areas);
  return 1;
}
