#pragma once
// The Report Area: the window through which the current page of the Report
// File is shown, with its view, its pick, the marker mode of its ruler and
// the states kept aside while the directory picker or help show their own
// page in it.
//
// The program owns one ReportArea (app/app.hpp), bound to the ReportFile,
// the areas' shared state and the journal's reference. It is the Report
// Area's AreaSide: the shared cursor, pick, ruler and Goto code
// (area/) and the status displays (ui/area_link.hpp) reach it through that.
// The Report Area's commands take it by reference.
//
// Start-up (app_init): report_store_init, then the area is installed
// (area_install) and its view reset; with a Report File named on the
// command line report_open_command_line, then the first drawing.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "area/area_cursor.hpp"
#include "area/area_side.hpp"
#include "area/pick.hpp"
#include "report/report_file.hpp"
#include "report/report_view.hpp"
#include "ui/journal.hpp"

struct Window;
struct WindowItem;

// Two independent one-level slots for keeping the Report Area aside: one
// for the help viewer, one for the directory picker.
enum class ReportStateSlot { Help = 0, Picker = 1 };

// What report_state_save keeps aside.
struct SavedReportState {
  int32_t pages_known;
  int16_t last_page_lines;
  ReportFormat format;
  int16_t page_length;
  PageInfo page;
  ReportView view;
  ReportPick pick;
  // The column widths and markers: the page shown in their place lays out
  // its own.
  std::array<uint16_t, kLineMax> column_map;
};

class ReportArea final : public AreaSide {
 public:
  ReportArea(ReportFile& file, Areas& areas, JournalReference& reference)
      : file(file), areas(areas), reference(reference) {}
  ReportArea(const ReportArea&) = delete;
  ReportArea& operator=(const ReportArea&) = delete;

  ReportFile& file;
  Areas& areas;
  JournalReference& reference;
  ReportView view;
  ReportPick pick;
  bool marker_mode = false;  // the ruler's marker command is on
  std::optional<SavedReportState> saved[2];
  std::string remembered_search;  // Fnd's text; lasts until the program ends

  // ---- AreaLink ----
  void cursor(int* position, int* line) const override;
  int position_column() const override;
  void size(int* width, int* height) const override;
  AreaView visible_part() const override;
  void scroll_to(int position, int line) override;
  // "NAME (FORMAT:LENGTH[:SETTING]), Page N", empty without a Report File.
  int status_text(char* buf, int size) const override;

  // ---- AreaSide ----
  AreaViewRect view_rect() const override;
  void set_view_and_draw(int first_x, int first_y, int last_x, int last_y) override;
  void bounds(int* width, int* height) const override;
  int last_line_extra() const override { return 1; }
  bool tracks_columns() const override { return false; }
  int column_for(int, int) const override { return 0; }
  void limits(int* last_x, int* last_y) const override;
  void target(AreaTarget which, int* x, int* y) const override;
  bool pick_exists() const override { return pick.exists(); }
  PickRect pick_rect() const override;
  void set_pick_rect(const PickRect& rect) override;
  void clear_pick() override { pick.left = -1; }
  bool make_pick(PickKind kind, const AreaCursor& cursor) override;
  void draw_pick(const PickRect& rect) override;
  void pick_bounds(int* width, int* height) const override { bounds(width, height); }
  int pick_x(const AreaCursor& cursor) const override { return cursor.x; }
  void ruler_draw() override;
  void ruler_select(int select, Window* window, WindowItem* item) override;
  void goto_bounds(int* column, int* row) const override;
  int goto_position(int column) const override { return column; }
  void goto_reference(int column, int row) override { reference.set_report(column, row); }
  void goto_origin(int* column, int* row) const override {
    *column = reference.report_position;
    *row = reference.report_line;
  }
};

// Makes the already opened buffered file `handle` the Report File
// (report_file_attach), then shows its page 0: the report pick cancelled,
// the view and the cursor at (0, 0), the area redrawn, the message line
// cleared, the journal's reference point at (0, 0). (open_report,
// formats/input_dialog.hpp, adds the journal line.)
void report_show_file(ReportArea& area, std::string_view name, int handle, ReportFormat format,
                      int page_length, int record_length, char delimiter);

// After a page change: cancel the report pick, reset the view, redraw it
// whole, and put the area cursor and the screen cursor at (0, 0).
void report_show_new_page(ReportArea& area);

// Keeps pages_known, last_page_lines, format, page_length, the page, the
// view, the pick and the column map aside, then clears the pick. Requires:
// the slot is empty.
void report_state_save(ReportArea& area, ReportStateSlot slot);
// Clears the memory page and puts every kept field back; the picker's slot
// also resets the markers. Draws nothing: for help left into the Paste
// Area, where the Report Area is not shown.
void report_state_put_back(ReportArea& area, ReportStateSlot slot);
// report_state_put_back, then clears the message line and redraws the
// Report Area. Requires: the slot holds a state.
void report_state_restore(ReportArea& area, ReportStateSlot slot);
bool report_state_saved(const ReportArea& area, ReportStateSlot slot);

// Pag: "Page (number/\x1b/\x1a): " - a page number, or a count ended by the
// Left or Right arrow for a move backwards or forwards.
void page_command(ReportArea& area);

// Fnd: "Find (string/\x1b/\x1a): " - searches the pages forwards or
// backwards from the cursor, case-insensitively; an arrow alone repeats the
// last search.
void find_command(ReportArea& area);

// Start-up with a Report File named on the command line: opens it for
// reading; "Can't get file %p" when that fails; otherwise it becomes the
// Report File with the settings the options left in the descriptor (page 0
// loaded, nothing drawn yet).
void report_open_command_line(ReportArea& area, std::string_view name);

// Makes the Report Area's window item the highlighted item (its status text
// on the message line).
void report_make_current();

// The Report Area window's draw routine and its item's handler.
void report_window_draw(ReportArea& area);
void report_item_handler(ReportArea& area, int select, Window* window, WindowItem* item);
