#pragma once
// The help viewer: F10 ("Hlp:10 ") in any menu shows the help topic of
// that menu as a read-only page in the Report Area, and the Help menu takes
// the menu's place: F1 to F9 lead to the topics the page links to,
// labelled with their tags, their titles as help texts; F10 ("Prv") goes
// back; Esc leaves help and puts back what the Report Area showed, its
// cursor and its pick (from the Paste Area's menus: the Paste Area as it
// was).
//
// The help file is help_path (core/settings.hpp), read through a HelpReader
// (help/help_file.hpp): opened and its index read when help is entered,
// one page read at a time, closed when help ends. The program owns one
// HelpState (app/app.hpp), bound to the Report Area it shows its pages in.
//
// States, and the function behind each change:
//
//   closed --help_enter, the topic read-------> shown  (history: 1 page)
//   closed --help_enter, any failure----------> closed (an alert; nothing
//                                                      else changed)
//   shown  --help_follow F1..F9 (a link)------> shown  (history + 1, at
//                                                      most 20: the oldest
//                                                      goes)
//   shown  --help_follow F10 (Prv)------------> shown  (history - 1, at
//                                                      least 1)
//   shown  --Esc: help_leave_report/_paste----> closed
//
// While help is shown: bit 2 of the area flags is set and the Report Area
// is current; the Report Area's state (report_state_save, Help slot), the
// area cursor and the event hooks (hooks_set_aside) are kept aside; the
// page is the Report File's memory page.
//
// Characters: the file holds code page 437 bytes. Page texts, titles and
// tags are translated into the run's character codes through a code page
// 437 ByteMap when they are read, so they show right whatever codes the
// run's character table has given to other characters.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "area/area_cursor.hpp"
#include "help/help_file.hpp"
#include "support/charset.hpp"
#include "ui/window.hpp"

class ReportArea;

inline constexpr int kHelpHistory = 20;

struct HelpState {
  explicit HelpState(ReportArea& report) : report(report) {}
  HelpState(const HelpState&) = delete;
  HelpState& operator=(const HelpState&) = delete;

  ReportArea& report;
  HelpReader reader;  // the open file and its index
  // The index's tags and titles in the run's codes, by index position.
  std::vector<std::string> tags;
  std::vector<std::string> titles;
  // Index positions of the pages shown, oldest first; top is the current
  // page, -1 when empty.
  std::array<int, kHelpHistory> history{};
  int top = -1;
  HelpPage page;         // the current page, text in codes
  uint16_t context = 0;  // the topic of the menu help came from
  AreaKind entered_from = AreaKind::Report;
  AreaCursor cursor;          // the area cursor before help
  bool area_current = false;  // its area's item was current
  HookSet hooks;              // the hooks set aside
  ByteMap bytes{CodePage::Cp437};
};

// The context topic of a function-key menu: Report Area main menu 1, Paste
// Area main menu 2, Cut 3, Fix 4, Output 5, Input 6; 0 for the Help menu.
uint16_t help_context_topic(WindowId menu);

// The action of every menu's Hlp key (`item`, in `menu`): shows the topic
// of that menu and answers true; or alerts "Sorry, Help is not available"
// (the file is missing or damaged, or has no topic for the menu) or
// "Memory full", changes nothing else and answers false.
bool help_enter(HelpState& help, Window* menu, WindowItem* item);

// The action of the Help menu's keys: F1..F9 show the topic of the page's
// link (a link to a topic the file lacks does nothing; a page that cannot
// be read alerts "Sorry, Help is not available for that topic" and the
// page shown stays), F10 goes back one page (nothing on the first).
void help_follow(HelpState& help, Window* window, WindowItem* item);
