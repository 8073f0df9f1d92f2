/*
 * Turns a typed name into a search pattern, lists the matching files as a page drawn over the
 * current report, and opens the one chosen. dir_pick gathers, sorts and converts the names before
 * it enters picker mode, so a failed or empty search leaves the report as it was. From then on
 * dir_hook drives things: it moves the highlight with the cursor, or hands a selection to choose.
 * Both ways out, a successful choice and the escape routine, go through dir_mode_off, which undoes
 * what dir_mode_on set up.
 */
#include "formats/dir_picker.hpp"

#include <algorithm>
#include <cstring>

#include "core/error_trap.hpp"
#include "formats/format_table.hpp"
#include "formats/input_dialog.hpp"
#include "report/report_area.hpp"
#include "screen/platform.hpp"
#include "storage/buffered_file.hpp"
#include "support/format.hpp"
#include "support/text_util.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

namespace {

// The In menu's key of a format.
ItemId input_item_of(ReportFormat format) {
  // Menu keys count from 1 and the input items follow one another from InputFlt, so key 1 gives
  // InputFlt itself and key 3 the item two after it.
  return static_cast<ItemId>(static_cast<int>(ItemId::InputFlt) + format_row(format).menu_key - 1);
}

void alert_with(const char* format, std::string_view text) {
  char line[160];
  message_alert(std::string_view(line, fmt_print(line, sizeof line, format, text)));
}

// A negative line draws nothing; otherwise just the columns in view are redrawn.
void redraw_line(ReportArea& area, int line) {
  if (line >= 0) draw_report(area, area.view.first_column, line, area.view.last_column, line);
}

// The listed name under the cursor (its index), or -1: the cursor must lie
// on one of the name's characters.
int name_at_cursor(const DirPicker& picker) {
  // Inverts the column-by-column layout. With 20 rows and cells of 14, a cursor at x 30, y 5 gives
  // r = 3, c = 2, k = 43 and offset 2, the third character of names[43]. The last column may be
  // part empty, hence the check of k against the count.
  const AreaCursor& cursor = picker.report.areas.cursor;
  const int r = cursor.y - 2;
  if (r < 0 || r >= picker.rows || cursor.x < 0) return -1;
  const int c = cursor.x / picker.cell;
  const int k = c * picker.rows + r;
  if (k >= static_cast<int>(picker.names.size())) return -1;
  const int offset = cursor.x - c * picker.cell;
  return offset < static_cast<int>(picker.shown[k].size()) ? k : -1;
}

// Keeps the name under the cursor picked; line 0, the heading, never is.
void track_word(DirPicker& picker) {
  ReportArea& area = picker.report;
  const AreaCursor& cursor = area.areas.cursor;
  ReportPick fresh;
  const int k = name_at_cursor(picker);
  if (k >= 0) {
    const int start = cursor.x - cursor.x % picker.cell;
    const int length = static_cast<int>(picker.shown[k].size());
    fresh.left = static_cast<int16_t>(start);
    fresh.right = static_cast<int16_t>(std::min(start + length, kLineMax) - 1);
    fresh.top = fresh.bottom = static_cast<int16_t>(cursor.y);
  }
  // An unchanged pick returns before any drawing. Otherwise the new pick is stored first, because
  // the redraw of the old line must already see it; when both lie on one line, that single redraw
  // covers both.
  const ReportPick old = area.pick;
  if (old.left == fresh.left && old.right == fresh.right && old.top == fresh.top) return;
  area.pick = fresh;
  if (old.exists()) redraw_line(area, old.top);
  if (fresh.exists() && (!old.exists() || fresh.top != old.top)) redraw_line(area, fresh.top);
}

// Enter or a click on the listing: open the picked name in the remembered format.
void choose(DirPicker& picker) {
  const int k = name_at_cursor(picker);
  if (!picker.report.pick.exists() || k < 0) {
    message_alert("File not found");
    return;
  }
  const std::string path = picker.prefix + picker.names[k];
  const int file = report_file_open(path);
  if (file < 0) {
    char line[200];
    message_alert(std::string_view(
        line, fmt_print(line, sizeof line, "Can't get file %b: %p",
                        utf8_to_text(path, picker.report.file.encoding_choice.page),
                        report_file_open_reason(path))));
    return;
  }
  // The settings are asked for while the listing is still up, so a cancelled dialog only has to
  // close the file and the user can pick another name.
  const std::optional<InputSettings> settings = ask_input_settings(picker.format);
  if (!settings) {
    bf_close(file);
    message_clear();
    return;
  }
  // The listing is left before the report is opened: dir_mode_off puts the saved state back, and
  // done afterwards it would overwrite the newly opened report. It also clears the names, which is
  // why path is a string of its own.
  const ReportFormat format = picker.format;
  dir_mode_off(picker);
  open_report(picker.report, path, file, format, settings->page_length, settings->record_length,
              settings->delimiter);
  message_clear();
}

// A selection counts only on the change to 1, so a value that stays 1 over several events opens
// one file. last_select is updated before the window test, so events of other windows count for
// that comparison too.
int dir_hook(void* context, int select, Window* window, WindowItem*) {
  DirPicker& picker = *static_cast<DirPicker*>(context);
  const bool fresh = select == 1 && picker.last_select != 1;
  picker.last_select = select;
  if (window != window_get(WindowId::ReportArea)) return 0;
  if (fresh) {
    choose(picker);
    return 1;
  }
  Areas& areas = picker.report.areas;
  area_make_visible(areas, areas.cursor.x, areas.cursor.y);
  track_word(picker);
  return 0;
}

// The escape routine: leave the listing.
void dir_leave(void* picker) { dir_mode_off(*static_cast<DirPicker*>(picker)); }

}  // namespace

void dir_pattern(std::string_view text, std::string* prefix, std::string* pattern) {
  const size_t slash = text.rfind('/');
  const size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
  std::string name(text.substr(name_at));
  *prefix = std::string(text.substr(0, name_at));
  // "." and ".." name directories, whose every file is meant.
  if (name == "." || name == "..") {
    *prefix += name + "/";
    // Emptied so that the steps below make it "*" and then "*.*"; left as "..", it would become
    // "*..".
    name.clear();
  }
  // Only the name part is completed, so that dots in the directory part
  // ("./", "../", "v1.2/") change nothing.
  if (name.empty() || name.front() == '.') name = "*" + name;
  if (name.find('.') == std::string::npos) name += ".*";
  *pattern = *prefix + name;
}

int dir_list(const std::string& pattern, std::vector<std::string>* names) {
  names->clear();
  const size_t slash = pattern.rfind('/');
  const std::string directory =
      slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  const std::string name_pattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  // Running out of memory is caught here and answered as -2, with the partial list dropped; any
  // other negative code is raised again for the caller's handler.
  const int rc = run_protected([&] {
    std::vector<DirEntry> found;
    if (!dir_search(directory, name_pattern, &found)) return 0;
    for (const DirEntry& entry : found) {
      if (static_cast<int>(names->size()) >= kDirMaxNames) break;
      names->push_back(entry.name);
    }
    return 0;
  });
  if (rc == kErrMemoryFull) {
    names->clear();
    return -2;
  }
  if (rc < 0) raise_error(rc);
  return static_cast<int>(names->size());
}

void dir_sort(std::vector<std::string>* names) {
  std::vector<std::string>& list = *names;
  sort_indexed(
      static_cast<int>(list.size()),
      [&](int i, int j) {
        // Bytes compare as unsigned, so those of UTF-8 names above 127 sort after ASCII whether or
        // not plain char is signed.
        const size_t n = std::min(list[i].size(), list[j].size());
        for (size_t k = 0; k < n; ++k) {
          const auto a = static_cast<unsigned char>(list[i][k]);
          const auto b = static_cast<unsigned char>(list[j][k]);
          if (a != b) return a < b ? -1 : 1;
        }
        return 0;
      },
      [&](int i, int j) { list[i].swap(list[j]); });
}

int dir_pick(DirPicker& picker, std::string_view text, ReportFormat format) {
  ReportArea& area = picker.report;
  ReportFile& file = area.file;
  const CodePage page = file.encoding_choice.page;
  message_show("Retrieving directory...");
  std::string prefix;
  std::string pattern;
  dir_pattern(text, &prefix, &pattern);
  std::vector<std::string> names;
  const int count = dir_list(pattern, &names);
  if (count < 0) {
    alert_with("Out of memory for directory of %b", utf8_to_text(pattern, page));
    return -2;
  }
  if (count == 0) return 0;
  dir_sort(&names);
  std::vector<std::string> shown;
  shown.reserve(names.size());
  for (const std::string& name : names) shown.push_back(utf8_to_text(name, page));
  // Must precede memory_page_clear, since the listing is built in the report's own file object and
  // the state to return to has to be saved first.
  dir_mode_on(picker, format);
  picker.prefix = prefix;

  memory_page_clear(file);
  const int64_t free_bytes = disk_free(prefix.empty() ? std::string(".") : prefix);
  const std::string free_text = std::to_string(free_bytes);
  char heading[400];
  memory_page_put(
      file, 0,
      std::string_view(
          heading, fmt_print(heading, sizeof heading, "Directory of %b   %i files   %p bytes free",
                             utf8_to_text(pattern, page), count, free_text)));

  size_t longest = 0;
  for (const std::string& name : shown) longest = std::max(longest, name.size());
  const int cell = std::max<int>(kDirCellWidth, static_cast<int>(longest) + 1);
  // count is at least 1 here, so rows is never 0 as a divisor. The division rounds up: 45 names
  // give 20 rows and 64 / 20 = 3 columns, the last holding 5 names.
  const int rows = std::min(count, kDirMaxRows);
  const int columns = (count + rows - 1) / rows;
  for (int r = 0; r < rows; ++r) {
    std::string line(static_cast<size_t>(columns) * cell, ' ');
    for (int c = 0; c < columns; ++c) {
      const int k = c * rows + r;
      if (k < count) line.replace(static_cast<size_t>(c) * cell, shown[k].size(), shown[k]);
    }
    memory_page_put(file, r + 2, line);
  }
  picker.names = std::move(names);
  picker.shown = std::move(shown);
  picker.rows = rows;
  picker.cell = cell;
  memory_page_layout(file, std::min(columns * cell, kLineMax), rows + 2);
  // Long names can make the columns run past kLineMax; cells starting beyond it get no marker, as
  // the column map ends there.
  for (int c = 0; c < columns && c * cell < kLineMax; ++c) {
    file.column_map[c * cell] |= kMarkerBit;
  }

  report_view_reset(area);
  draw_report_view(area);
  area_set_cursor(area.areas, 0, 2);
  area_cursor_place(area.areas);
  // Names, rows and cell are set by now, as track_word reads them to pick the first name at once.
  // Clearing last_select lets the next select value of 1 count as new.
  picker.last_select = 0;
  track_word(picker);
  return 1;
}

void dir_mode_on(DirPicker& picker, ReportFormat format) {
  report_state_save(picker.report, ReportStateSlot::Picker);
  area_flags_set(area_flags() | kAreaPicker);
  picker.format = format;
  picker.cursor = picker.report.areas.cursor;
  hook_add(dir_hook, &picker);
  escape_push(dir_leave, &picker);
}

// The cursor is put back after the state, so that the position kept by dir_mode_on is the one that
// stands. The format's menu key returns to its normal look if the menu has such an item.
void dir_mode_off(DirPicker& picker) {
  hook_remove(dir_hook);
  escape_remove(dir_leave);
  area_flags_set(area_flags() & static_cast<uint16_t>(~kAreaPicker));
  report_state_restore(picker.report, ReportStateSlot::Picker);
  picker.names.clear();
  picker.shown.clear();
  picker.report.areas.cursor = picker.cursor;
  area_cursor_place(picker.report.areas);
  WindowItem* key = menu_item(input_item_of(picker.format));
  if (key != nullptr)
    item_set_state(menu_window_of(input_item_of(picker.format)), key, kItemNormal);
  message_clear();
}
