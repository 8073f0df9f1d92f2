#pragma once
// What the status line, the position display and the map need to know about
// the two areas, answered by the areas themselves.
//
// Each area implements AreaLink (through AreaSide, area/area_side.hpp) and
// is installed at start-up. An area without a link counts as empty: the
// cursor at (0, 0), size 0 x 0, no status text. Positions are in the area's
// own coordinates (character positions and lines of the page; character
// positions and rows of the Paste Area).

#include "ui/window.hpp"

struct AreaView {
  int left, top, right, bottom;  // first and last visible position and line
};

class AreaLink {
 public:
  virtual ~AreaLink() = default;
  // The area cursor.
  virtual void cursor(int* position, int* line) const = 0;
  // The value shown in the "Col:" field: the position + 1 in the Report
  // Area, the grid column index in the Paste Area.
  virtual int position_column() const = 0;
  // The area's size: page width and line count, or grid width in character
  // positions and rows in use.
  virtual void size(int* width, int* height) const = 0;
  // The visible part of the area.
  virtual AreaView visible_part() const = 0;
  // Scrolls the view so that (position, line) is in view (the map's jump);
  // redraws the area and the map.
  virtual void scroll_to(int position, int line) = 0;
  // The area's status text, formatted into buf (at most size characters);
  // answers its length. Report Area: the Report File's name, format,
  // settings and page, empty while no Report File is open. Paste Area:
  // "[W%i] %b" for the cell under the cursor, empty when the cursor is on
  // no grid column.
  virtual int status_text(char* buf, int size) const = 0;
};

// Installs the link of an area (null: none).
void area_link_install(AreaKind area, AreaLink* link);
// The link of an area, and of the current one (the Report Area while help
// or the directory picker is shown over it); null when none is installed.
AreaLink* area_link(AreaKind area);
AreaLink* area_current_link();
