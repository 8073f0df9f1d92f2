#pragma once
// The Paste Area: the grid on screen, with its view, its pick, the outline
// of a MOVE or COPY target and the width mode of its ruler.
//
// The program owns one PasteArea (app/app.hpp), bound to the Grid, the
// Report Area it pastes from, the areas' shared state and the journal's
// reference. It is the Paste Area's AreaSide: the shared cursor, pick,
// ruler and Goto code (area/) and the status displays (ui/area_link.hpp)
// reach it through that. The Paste Area's commands (here, ops/ and the
// output dialog) take it by reference.
//
// Start-up (app_init): grid_clear_all once the store is open, then the area
// is installed (area_install).

#include <cstdint>

#include "area/area_cursor.hpp"
#include "area/area_side.hpp"
#include "area/pick.hpp"
#include "paste/grid.hpp"
#include "paste/paste_display.hpp"
#include "report/report_area.hpp"
#include "ui/journal.hpp"

struct Window;
struct WindowItem;

class PasteArea final : public AreaSide {
 public:
  PasteArea(Grid& grid, ReportArea& report, Areas& areas, JournalReference& reference)
      : grid(grid), report(report), areas(areas), reference(reference) {}
  PasteArea(const PasteArea&) = delete;
  PasteArea& operator=(const PasteArea&) = delete;

  Grid& grid;
  ReportArea& report;
  Areas& areas;
  JournalReference& reference;
  PasteView view;
  PastePick pick;
  PasteOutline outline;     // the MOVE/COPY target (set by the cut commands)
  bool width_mode = false;  // the ruler's width command is on (drawn bright)
  // The cell the item handler saw last (to show a new cell's status).
  int32_t last_x = -1;
  int32_t last_y = -1;

  // ---- AreaLink ----
  void cursor(int* position, int* line) const override;
  int position_column() const override { return areas.cursor.column; }
  void size(int* width, int* height) const override;
  AreaView visible_part() const override;
  void scroll_to(int position, int line) override;
  // "[W%i] %b" for the cursor's column and cell; empty when the cursor is on
  // no grid column.
  int status_text(char* buf, int size) const override;

  // ---- AreaSide ----
  AreaViewRect view_rect() const override;
  void set_view_and_draw(int first_x, int first_y, int last_x, int last_y) override;
  void bounds(int* width, int* height) const override;
  int last_line_extra() const override { return 0; }
  bool tracks_columns() const override { return true; }
  int column_for(int x, int column) const override;
  void limits(int* last_x, int* last_y) const override;
  void target(AreaTarget which, int* x, int* y) const override;
  bool pick_exists() const override { return pick.exists(); }
  PickRect pick_rect() const override;
  void set_pick_rect(const PickRect& rect) override;
  void clear_pick() override { pick.first_column = -1; }
  bool make_pick(PickKind kind, const AreaCursor& cursor) override;
  void draw_pick(const PickRect& rect) override;
  void pick_bounds(int* width, int* height) const override;
  int pick_x(const AreaCursor& cursor) const override { return cursor.column; }
  void ruler_draw() override;
  void ruler_select(int select, Window* window, WindowItem* item) override;
  void goto_bounds(int* column, int* row) const override;
  int goto_position(int column) const override { return grid_column(grid, column).start; }
  void goto_reference(int column, int row) override { reference.set_paste(column, row); }
  void goto_origin(int* column, int* row) const override {
    *column = reference.paste_column;
    *row = reference.paste_row;
  }
};

// The Paste Area window's draw routine and item handler: a fresh select
// scrolls to the cursor; any other event on a new cell shows that cell's
// status text.
void paste_window_draw(PasteArea& area);
void paste_item_handler(PasteArea& area, int select, Window* window, WindowItem* item);
