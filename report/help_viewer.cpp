#include "report/help_viewer.hpp"

#include <algorithm>
#include <string_view>

#include "core/error_trap.hpp"
#include "core/settings.hpp"
#include "report/report_area.hpp"
#include "report/report_file.hpp"
#include "report/report_view.hpp"
#include "screen/screen.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/status_line.hpp"

namespace {

// help_go's requests: 1..6 a context topic, kGoLink + k the link of key k.
constexpr int kGoBack = -1;
constexpr int kGoLink = 100;

// What a step answers: 1 done, 0 failed; a raised code stands for itself.
constexpr int kStepDone = 1;

std::string in_codes(HelpState& help, std::string_view bytes) {
  std::string out(bytes);
  help.bytes.translate(char_table(), out.data(), static_cast<int>(out.size()), out.data());
  return out;
}

// ---- the steps ----

void help_close(HelpState& help) {
  hlp_close(help.reader);
  help.tags.clear();
  help.titles.clear();
  help.top = -1;
  help.page = HelpPage{};
  // The keys' help texts pointed into the titles.
  for (int k = 0; k + 1 < kMenuKeys; ++k) help_menu_set_key(k, "", "");
}

bool help_open(HelpState& help) {
  help_close(help);
  return hlp_open(help.reader, help_path);
}

bool help_read_index(HelpState& help) {
  if (!hlp_read_index(help.reader)) return false;
  for (const HelpIndexEntry& entry : help.reader.index) {
    help.tags.push_back(in_codes(help, entry.tag));
    help.titles.push_back(in_codes(help, entry.title));
  }
  return true;
}

// The index position of the topic `id`, or -1.
int position_of(const HelpState& help, uint16_t id) {
  const HelpIndexEntry* entry = hlp_find(help.reader, id);
  return entry == nullptr ? -1 : static_cast<int>(entry - help.reader.index.data());
}

// Request 1..6: push that context topic; kGoLink + k: push the topic of
// link k of the current page; both answer false when the file has no such
// topic. kGoBack: one page back, false on the first page.
bool help_go(HelpState& help, int request) {
  if (request == kGoBack) {
    if (help.top <= 0) return false;
    --help.top;
    return true;
  }
  uint16_t id = 0;
  if (request >= kHelpTopicReport && request <= kHelpTopicInput) {
    id = static_cast<uint16_t>(request);
  } else if (request >= kGoLink && request < kGoLink + kHelpLinks) {
    id = help.page.links[request - kGoLink];
  } else {
    return false;
  }
  const int position = position_of(help, id);
  if (position < 0) return false;
  if (help.top == kHelpHistory - 1) {
    std::copy(help.history.begin() + 1, help.history.end(), help.history.begin());
    --help.top;
  }
  help.history[++help.top] = position;
  return true;
}

// Reads the page on top of the history into help.page (unchanged when it
// cannot be read).
bool help_load_page(HelpState& help) {
  if (help.top < 0) return false;
  HelpPage page;
  if (!hlp_read_page(help.reader, help.reader.index[help.history[help.top]], page)) return false;
  page.text = in_codes(help, page.text);
  help.page = std::move(page);
  return true;
}

// ---- showing a page ----

struct PageSize {
  int width = 0;  // the longest line's length
  int lines = 0;
};

// Fills the Report File's memory page with the page text, line j of the
// text as line j of the page. On "Memory full" (raised) the memory page
// stays as it was.
PageSize fill_page(HelpState& help) {
  const std::vector<std::string> lines = hlp_page_lines(help.page.text);
  memory_page_fill(help.report.file, lines);
  size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, line.size());
  return {static_cast<int>(std::min<size_t>(width, kLineMax)), static_cast<int>(lines.size())};
}

// Makes the filled memory page the page shown: page 0, no end-of-file
// line, the one marker at position 0.
void lay_out_page(HelpState& help, PageSize size) {
  ReportFile& file = help.report.file;
  memory_page_layout(file, size.width, size.lines);
  file.column_map[0] |= kMarkerBit;
  file.descriptor.last_page_lines = -1;
}

// The Help menu's keys from the current page's links: the linked topic's
// tag over the key number and its title as the help text; blanks and no
// text for a link to nothing.
void set_menu_keys(HelpState& help) {
  for (int k = 0; k + 1 < kHelpLinks; ++k) {
    const uint16_t link = help.page.links[k];
    const int position = position_of(help, link == kHelpLinkContext ? help.context : link);
    if (link == 0 || position < 0) {
      help_menu_set_key(k, "", "");
    } else {
      help_menu_set_key(k, help.tags[position], help.titles[position].c_str());
    }
  }
}

// The view back at its start, drawn, with the area cursor at the page's
// top-left corner.
void show_view(HelpState& help) {
  ReportArea& report = help.report;
  report_view_reset(report);
  draw_report_view(report);
  area_set_cursor(report.areas, 0, 0);
  area_cursor_place(report.areas);
}

// The window of the area help was entered from.
Window* area_window(AreaKind area) {
  return window_get(area == AreaKind::Report ? WindowId::ReportArea : WindowId::PasteArea);
}

// The area's item current again when it was, with its status text and the
// cursor's position on the message line.
void put_back_current(const HelpState& help) {
  Window* window = area_window(help.entered_from);
  if (help.area_current) item_make_current(window, window->items);
}

// ---- leaving ----

// What both escape routines do first: the Help menu goes.
void leave_menu(void (*self)(void*)) {
  const uint8_t attr = attr_table[window_get(WindowId::HelpMenu)->colour];
  screen_fill(kReportScreenLeft, kReportScreenTop, kScreenColumns - 1, kScreenRows - 1, ' ', attr);
  redraw_marked();
  menu_pop();
  escape_remove(self);
}

void draw_menu_and_map() {
  menu_draw(menu_top());
  map_draw(window_get(WindowId::Map));
}

// Esc when help was entered from the Report Area's menus.
void help_leave_report(void* context) {
  HelpState& help = *static_cast<HelpState*>(context);
  leave_menu(help_leave_report);
  area_flags_set(area_flags() & static_cast<uint16_t>(~kAreaHelp));
  draw_menu_and_map();
  help_close(help);
  report_state_restore(help.report, ReportStateSlot::Help);
  help.report.areas.cursor = help.cursor;
  area_cursor_place(help.report.areas);
  hooks_put_back(help.hooks);
  put_back_current(help);
}

// Esc when help was entered from the Paste Area's menus: the Paste Area
// takes its window back and is drawn as it was.
void help_leave_paste(void* context) {
  HelpState& help = *static_cast<HelpState*>(context);
  leave_menu(help_leave_paste);
  area_flags_set(kAreaPaste);
  area_windows_show(AreaKind::Paste);
  draw_menu_and_map();
  help_close(help);
  report_state_put_back(help.report, ReportStateSlot::Help);
  help.report.areas.cursor = help.cursor;
  message_clear();
  for (WindowId id : {WindowId::TopLine, WindowId::PasteArea}) {
    Window* window = window_get(id);
    window->draw(window);
  }
  area_cursor_place(help.report.areas);
  hooks_put_back(help.hooks);
  put_back_current(help);
}

}  // namespace

uint16_t help_context_topic(WindowId menu) {
  switch (menu) {
    case WindowId::ReportMenu:
      return kHelpTopicReport;
    case WindowId::PasteMenu:
      return kHelpTopicPaste;
    case WindowId::CutMenu:
      return kHelpTopicCut;
    case WindowId::FixMenu:
      return kHelpTopicFix;
    case WindowId::OutputMenu:
      return kHelpTopicOutput;
    case WindowId::InputMenu:
      return kHelpTopicInput;
    default:
      return 0;
  }
}

bool help_enter(HelpState& help, Window* menu, WindowItem* item) {
  ReportArea& report = help.report;
  help.entered_from = area_current_kind();
  help.area_current = (area_window(help.entered_from)->items->state & kItemCurrent) != 0;
  message_clear();
  message_show("Retrieving Help...");
  help.context = help_context_topic(window_id(menu));
  // Everything that can fail comes before anything is changed: the file,
  // its index, the menu's topic, its page and the memory page holding it.
  PageSize size;
  const int rc = run_protected([&]() -> int {
    if (!help_open(help) || !help_read_index(help) || !help_go(help, help.context) ||
        !help_load_page(help)) {
      return 0;
    }
    size = fill_page(help);
    return kStepDone;
  });
  if (rc != kStepDone) {
    help_close(help);
    message_alert(rc == kErrMemoryFull ? "Memory full" : "Sorry, Help is not available");
    put_back_current(help);
    return false;
  }

  help.cursor = report.areas.cursor;
  help.hooks = hooks_set_aside();
  report_state_save(report, ReportStateSlot::Help);
  lay_out_page(help, size);
  set_menu_keys(help);

  const bool from_report = help.entered_from == AreaKind::Report;
  area_flags_set(from_report ? area_flags() | kAreaHelp : kAreaReport | kAreaHelp);
  if (!from_report) {
    message_clear();
    area_windows_show(AreaKind::Report);
  }
  Window* help_menu = window_get(WindowId::HelpMenu);
  menu_push(help_menu, item);
  escape_push(from_report ? help_leave_report : help_leave_paste, &help);
  menu_draw(help_menu);
  map_draw(window_get(WindowId::Map));
  show_view(help);
  message_clear();
  return true;
}

void help_follow(HelpState& help, Window* window, WindowItem* item) {
  item_set_state(window, item, kItemPressed);
  const int key = (item->id - static_cast<int>(ItemId::Help1)) / 5;
  const std::array<int, kHelpHistory> history = help.history;
  const int top = help.top;
  bool moved = false;
  if (key == kMenuKeys - 1) {
    moved = help_go(help, kGoBack);
  } else if (key >= 0 && key < kMenuKeys - 1) {
    const uint16_t link = help.page.links[key];
    moved = help_go(help, link == kHelpLinkContext ? help.context : kGoLink + key);
  }
  if (!moved) {
    item_set_state(window, item, kItemNormal);
    return;
  }
  const HelpPage shown = help.page;
  PageSize size;
  const int rc = run_protected([&]() -> int {
    if (!help_load_page(help)) return 0;
    size = fill_page(help);
    return kStepDone;
  });
  if (rc != kStepDone) {
    // The page shown stays, and the history with it.
    help.history = history;
    help.top = top;
    help.page = shown;
    message_alert(rc == kErrMemoryFull ? "Memory full"
                                       : "Sorry, Help is not available for that topic");
    item_set_state(window, item, kItemNormal);
    return;
  }
  lay_out_page(help, size);
  set_menu_keys(help);
  menu_draw(menu_top());
  show_view(help);
  item_set_state(window, item, kItemNormal);
}
