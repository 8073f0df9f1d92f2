#pragma once
// The Report Area's view and its drawing.
//
// The view is a rectangle of page coordinates (positions and lines); its
// text starts at screen column 8, row 2. After every page change it is reset
// to positions 0-71 and lines 0-22 (72 x 23, the area's size). Its scroll
// margins lie a ninth of the width and a quarter of the height inside each
// edge (7, 64, 5 and 17 for the default rectangle); the cursor code scrolls
// the view when the cursor passes one (area/area_cursor.hpp).
//
// Drawing: every line of the view is fetched (fetch_line) and written in the
// area's colour, the part inside the ReportPick in its highlight colour.
// Separator lines fill the view's width: ":" for the end-of-file line of the
// last page, 0xFA (a middle dot) for the page-break line and for a Flat line
// that begins with a form feed.

class ReportArea;

inline constexpr int kReportScreenLeft = 8;
inline constexpr int kReportScreenTop = 2;
inline constexpr int kReportViewColumns = 72;
inline constexpr int kReportViewLines = 23;

struct ReportView {
  int first_column = 0;
  int first_line = 0;
  int last_column = kReportViewColumns - 1;
  int last_line = kReportViewLines - 1;
  // Scroll margins, recomputed by set_view.
  int left_margin = 7;
  int top_margin = 5;
  int right_margin = 64;
  int bottom_margin = 17;
};

// Stores the rectangle and its margins; writes first line + 1 and last
// line + 1 into the page and clears the message line when they changed.
void set_view(ReportArea& area, int first_column, int first_line, int last_column, int last_line);
// set_view to positions 0-71, lines 0-22.
void report_view_reset(ReportArea& area);

// Redraws the part of the Report Area inside the rectangle, clipped to the
// view. A whole-view redraw first draws the marker ruler and refreshes the
// status line afterwards.
void draw_report(ReportArea& area, int first_column, int first_line, int last_column,
                 int last_line);
// draw_report of the whole view.
void draw_report_view(ReportArea& area);
