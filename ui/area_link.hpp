#pragma once
// What the status line, the position display, the map and the area switch
// need to know about the two areas, supplied by the subsystems that own them.
//
// The Report Area subsystem installs a provider for AreaKind::Report and the
// Paste Area subsystem one for AreaKind::Paste at start-up. Every routine may be
// null: the area then counts as empty (no cursor movement, size 0 x 0, no
// status rule). Positions are in the area's own coordinates
// (character positions and lines of the page; character positions and rows
// of the Paste Area).

#include <string_view>

#include "ui/window.hpp"

struct AreaView {
  int left, top, right, bottom;  // first and last visible position and line
};

struct AreaProvider {
  // The area cursor.
  void (*cursor)(int* position, int* line) = nullptr;
  // The value shown in the "Col:" field: the position + 1 in the Report
  // Area, the grid column index in the Paste Area.
  int (*position_column)() = nullptr;
  // The area's size: page width and line count, or grid width in character
  // positions and rows in use.
  void (*size)(int* width, int* height) = nullptr;
  // The visible part of the area.
  void (*view)(AreaView* view) = nullptr;
  // Scrolls the view so that (position, line) is in view (the map's jump);
  // redraws the area and the map.
  void (*scroll_to)(int position, int line) = nullptr;
  // The area's status text, formatted into buf (at most size characters);
  // answers its length. Report Area: the Report File's name, format,
  // settings and page, empty while no Report File is open. Paste Area:
  // "[W%i] %b" for the cell under the cursor, empty when the cursor is on
  // no grid column.
  int (*status_text)(char* buf, int size) = nullptr;
};

void area_provider_install(AreaKind area, const AreaProvider& provider);
const AreaProvider& area_provider(AreaKind area);
// The provider of the area that is current (the Report Area while help or
// the directory picker is shown over it).
const AreaProvider& area_current();
