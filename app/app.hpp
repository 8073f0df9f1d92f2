#pragma once
// The running program: the one owner of its state, and the one start-up
// sequence that builds it (app_init) and takes it down (app_reset).
//
// App holds every object with state of its own, each bound to the ones it
// works with when App is built:
//
//   ReportFile  report_file   the Report File, its page, the page store's buffers
//   JournalReference journal  the journal's reference point and cell
//   Areas       areas         the area cursor, the kept cursors, the pick drag
//   Grid        grid          the Paste Area's cells, column table and extent
//   ReportArea  report        (report_file, areas, journal): view, pick, markers
//   PasteArea   paste         (grid, report, areas, journal): view, pick, outline
//   DirPicker   picker        (report): the directory listing
//   HelpState   help          (report): the help file, its history, the page
//   PasteOps    ops           (paste): the Cut and Fix commands' pending states
//
// The lower layers never reach for App: their code gets the objects passed.
// Only this layer's handlers (the menu table, the window and key
// registrations) find them through app().
//
// The program's start-up (app/startup.cpp), the test fixtures and the
// benchmarks all go through app_init and app_reset.

#include <string>

#include "area/area_cursor.hpp"
#include "formats/dir_picker.hpp"
#include "ops/paste_ops.hpp"
#include "paste/grid.hpp"
#include "paste/paste_area.hpp"
#include "report/help_viewer.hpp"
#include "report/report_area.hpp"
#include "report/report_file.hpp"
#include "storage/vmem.hpp"
#include "ui/journal.hpp"

struct App {
  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  ReportFile report_file;
  JournalReference journal;
  Areas areas;
  Grid grid;
  ReportArea report{report_file, areas, journal};
  PasteArea paste{grid, report, areas, journal};
  DirPicker picker{report};
  HelpState help{report};
  PasteOps ops{paste};
};

// The running program. Requires: app_init succeeded and no app_reset since.
App& app();

// What differs between a run of the program and a test or a benchmark.
struct AppConfig {
  std::string scratch_path;     // the scratch file to create; empty: none
  std::string vmem_path;        // the virtual memory store's backing file
  std::string sylk_index_path;  // where the SYLK reader makes its index; empty: nowhere
  // Pages the store may grow to; the program's store is bounded only by the
  // disk (tests give a small limit to reach "Virtual memory full" quickly).
  int store_pages = kVmMaxPages;
  bool mouse = false;     // bring up the mouse (mouse_init)
  bool keyboard = false;  // bring up the keyboard (keyboard_init)
};

enum class AppStart {
  Ok,
  NoBuffers,    // the file layer's buffers cannot be had
  NoScratch,    // the scratch file cannot be created (errno says why)
  NoStoreFile,  // the store's backing file cannot be created (errno says why)
  NoStore,      // the store or one of its indexes cannot be made
};

// Builds the program: the file layer's buffers, the scratch file, the
// store with the LineIndex and the CellIndex, the screen (with the mouse
// and the keyboard when asked), the windows and menus, every registration
// of the upper layers into the lower ones (key translation, menu table,
// window routines, the two areas, the format readers), and the Report
// Area's view. Draws nothing. On a failure the program is partly built; the
// caller ends (start-up) or calls app_reset.
AppStart app_init(const AppConfig& config);

// Takes the program down again: closes the Report File, the indexes, the
// store, the scratch file and the file layer, forgets every registration
// and the state. Safe after a failed app_init and when nothing was built.
void app_reset();

// Alerts what waits to be told about the text just read or typed: the
// reasons characters show as the mark (message_char_notices) and bytes of a
// UTF-8 Report File that are not UTF-8 (report_tell_not_utf8). The main
// loop calls it after every command, start-up after opening the Report
// File.
void app_tell_notices();

// The part of app_reset that the exit handler runs: deletes the scratch file
// and the store's backing file (bf_delete: only files this run made) and
// releases the file layer, touching no index (the store may be the reason
// the program ends).
void app_release_files();
