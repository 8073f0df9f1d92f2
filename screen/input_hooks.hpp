#pragma once
// The calls that the key translation of read_event makes into the layers
// above the screen layer.
//
// The screen layer sits below the windows, the areas and the macros, yet
// its key translation moves the area cursor, presses function-key items and
// starts commands on control keys. It reaches them only through the
// function pointers of InputHooks, which the program's start-up fills in
// (app_init, app/app.cpp; the window layer's members through ui_install):
//
//   input_hooks().item_for_key = item_for_key;                        // ui/
//   input_hooks().area_cursor = [](int* x, int* y) { ... };          // area/
//
// Every member may stay null. A null member means "nothing there": no macro
// executes, text entry is off, the area cursor is (0, 0) and cannot move,
// the view is 0..71 x 0..22, control-key commands do nothing. So the screen
// layer works alone (tests install fakes for exactly what they exercise).
//
// Coordinates: "area" positions are the current area's own coordinates
// (character positions and lines of the report page, or character
// positions and rows of the Paste Area); "screen" positions are cells,
// columns 0-79 and rows 0-24.

// What `area_target` is asked for. Each names a key whose target depends on
// the area's contents.
enum class AreaTarget {
  // End. Report Area: last column and last line of the page. Paste Area:
  // last character column and last row in use; when the cursor is already
  // there, the last character column of the last grid column and row 9998.
  End,
  // Ctrl+Right. Report Area: last column of the page, same line. Paste
  // Area: last character column in use, or the grid's last character column
  // when already there.
  CtrlRight,
  // Ctrl+PgDn. Report Area: last line of the page. Paste Area: last row in
  // use, or row 9998 when already there. Same column.
  CtrlPgDn,
  // Tab. Report Area: the next column marker after the cursor on the page,
  // or column 0 of the next line when there is none. Paste Area: the start
  // of the next grid column, or column 0 of the next row after the last
  // grid column (not beyond row 9998).
  Tab,
  // Shift+Tab. Report Area: the previous marker, wrapping to the last
  // marker of the previous line. Paste Area: the start of the current or
  // else the previous grid column, wrapping to the previous row.
  BackTab,
};

struct InputHooks {
  // ---- macro subsystem ----
  // 1 while the current macro context's mode is "executing" (it is set to 0
  // for the moment by code that must read the real keyboard).
  int (*macro_executing)() = nullptr;
  // macro_next_key: 1 with a key code in *code, or 0 when the macro has no
  // key this time. Called by key_read instead of the keyboard while
  // macro_executing() answers 1.
  int (*macro_next_key)(int* code) = nullptr;
  // Called after Home or End moved the area cursor (the word is "Home" or
  // "End"): writes the journal word and, while a macro is recorded or
  // executed, stores the new area position as the macro's reference.
  void (*home_end_done)(const char* word) = nullptr;
  // The exit status when standard input ends while the program waits for a
  // key (headless runs): 3, or 4 after a macro failed. Null: 3.
  int (*input_end_status)() = nullptr;

  // ---- window layer ----
  // The global area flags (bit 0 Report Area current, bit 1 Paste Area
  // current, bit 2 help shown, bit 3 directory picker shown). Null: 1.
  int (*area_flags)() = nullptr;
  // 1 while the cell editor's text-entry mode is on.
  int (*text_entry)() = nullptr;
  // 1 while the top-line item (the column line) is the current item.
  int (*column_line_current)() = nullptr;
  // Esc and F1-F10: the visible item that carries `code` gets a fresh
  // select (its handler runs). Answers 1 when an item carried it.
  int (*item_for_key)(int code) = nullptr;
  // Control keys: Ctrl+G goto prompt, Ctrl+Q macro resume, Ctrl+R macro
  // record, Ctrl+S shell, Ctrl+W redraw, Ctrl+X macro execute. Ctrl+W has
  // already blanked the screen in attribute 7 and asked the terminal for a
  // full repaint when redraw_windows is called; it only redraws every
  // visible window (draw_all).
  void (*goto_prompt)() = nullptr;
  void (*macro_resume)() = nullptr;
  void (*macro_record)() = nullptr;
  void (*dos_shell)() = nullptr;
  void (*redraw_windows)() = nullptr;
  void (*macro_execute)() = nullptr;

  // ---- area cursor (the current area) ----
  // The area cursor.
  void (*area_cursor)(int* x, int* y) = nullptr;
  // area_set_cursor: clamps both to 0 or more and stores them (the Paste
  // Area also tracks the column index).
  void (*area_set_cursor)(int x, int y) = nullptr;
  // area_make_visible: scrolls the view when (x, y) lies beyond a margin;
  // answers 1 when it scrolled (and redrew).
  int (*area_make_visible)(int x, int y) = nullptr;
  // The mouse wheel turned over the current area's view: scroll it `lines`
  // lines (negative: up), the area cursor kept in view.
  void (*area_wheel)(int lines) = nullptr;
  // The current area's view: first and last visible position and line.
  void (*area_view)(int* first_x, int* first_y, int* last_x, int* last_y) = nullptr;
  // The largest position and line the cursor may reach by PgDn and the
  // half-page moves (the page's last column and line, or the grid's).
  void (*area_limits)(int* last_x, int* last_y) = nullptr;
  // The target of End, Ctrl+Right, Ctrl+PgDn, Tab and Shift+Tab from the
  // area cursor (*x, *y) in, the target out.
  void (*area_target)(AreaTarget which, int* x, int* y) = nullptr;
};

// The one set of hooks. Upper layers assign their members at start-up;
// tests assign fakes and reset with input_hooks() = InputHooks{}.
InputHooks& input_hooks();
