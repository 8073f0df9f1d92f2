#include "report/report_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/error_trap.hpp"
#include "ui/journal.hpp"
#include "area/area_cursor.hpp"
#include "area/pick.hpp"
#include "report/report_view.hpp"
#include "storage/buffered_file.hpp"
#include "storage/keyed_index.hpp"
#include "storage/near_heap.hpp"
#include "support/format.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"

ReportDescriptor report_descriptor;
PageInfo page_info;
uint16_t column_map[kLineMax];
MemoryPage memory_page;
char line_buffer[kLineBufferSize];
char second_buffer[kLineBufferSize];
int line_index = -1;
int report_header_length = 0;

namespace {

// The reader pair of each format, installed at start-up.
ReaderRow readers[kFormatCount];

const ReaderRow& reader_of(ReportFormat format) {
  const ReaderRow& row = readers[std::clamp(static_cast<int>(format), 0, kFormatCount - 1)];
  assert(row.scan != nullptr && row.read != nullptr && "report_install_reader first");
  return row;
}

// What save_report_state keeps aside.
struct SavedReportState {
  int16_t pages_known;
  int16_t last_page_lines;
  ReportFormat format;
  int16_t page_length;
  PageInfo page;
  ReportView view;
  ReportPick pick;
};
std::optional<SavedReportState> saved_states[2];

// Puts the column map back when a page load is abandoned half-way, so that
// the current page keeps its layout.
class ColumnMapGuard {
 public:
  ColumnMapGuard() { std::memcpy(copy_, column_map, sizeof copy_); }
  ~ColumnMapGuard() {
    if (!committed_) std::memcpy(column_map, copy_, sizeof copy_);
  }
  ColumnMapGuard(const ColumnMapGuard&) = delete;
  ColumnMapGuard& operator=(const ColumnMapGuard&) = delete;
  void commit() { committed_ = true; }

 private:
  uint16_t copy_[kLineMax];
  bool committed_ = false;
};

void index_create() {
  const VmPtr header = ix_create(kIxNodeSize, 0, kIxKeyType);
  if (header == 0) return;
  line_index = ix_open(header);
  column_map[0] |= kMarkerBit;
}

}  // namespace

void report_install_reader(ReportFormat format, const ReaderRow& row) {
  readers[std::clamp(static_cast<int>(format), 0, kFormatCount - 1)] = row;
}

const ReaderRow& report_reader(ReportFormat format) { return reader_of(format); }

void report_store_init() {
  if (line_index < 0) index_create();
}

void report_show_file(std::string_view name, int handle, ReportFormat format, int page_length,
                      int record_length, char delimiter) {
  memory_page_clear();
  if (line_index < 0) {
    index_create();
  } else {
    message_show("Initializing new file...");
    ix_clear(line_index);
  }
  if (report_descriptor.handle >= 0 && report_descriptor.handle != handle) {
    bf_close(report_descriptor.handle);
  }
  ReportDescriptor rd;
  rd.handle = static_cast<int16_t>(handle);
  rd.name = std::string(name);
  rd.format = format;
  rd.page_length = static_cast<int16_t>(page_length < 0 ? -1 : page_length);
  rd.record_length = static_cast<uint16_t>(rd.format == ReportFormat::Fixed ? record_length : 0);
  rd.delimiter = delimiter;
  report_descriptor = rd;
  page_info.page = -1;
  report_header_length = 0;

  // An empty or unreadable file still becomes the Report File.
  (void)load_page(0);

  report_show_new_page();
  message_clear();
  journal_set_report_reference(0, 0);
}

int report_file_open(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return bf_open(name.c_str(), 0);
}

void report_open_initial(std::string_view name, int handle) {
  report_descriptor.handle = static_cast<int16_t>(handle);
  report_descriptor.name = std::string(name);
  report_descriptor.pages_known = -1;
  report_descriptor.last_page_lines = -1;
  if (report_descriptor.format != ReportFormat::Fixed) report_descriptor.record_length = 0;
  if (load_page(0)) {
    memory_page_clear();
  } else {
    report_descriptor.name.clear();
  }
}

bool load_page(int page) {
  const ReportDescriptor& rd = report_descriptor;
  if (page < 0 || rd.handle < 0 || line_index < 0) return false;
  ColumnMapGuard guard;
  const ReaderRow& row = reader_of(rd.format);
  const bool exists = row.scan(page, column_map, line_buffer, second_buffer, rd.record_length);
  reset_markers();
  guard.commit();
  return exists;
}

std::string_view fetch_line(int page, int line, int first_col, int last_col) {
  first_col = std::max(first_col, 0);
  last_col = std::min(last_col, kLineMax - 1);
  if (last_col < first_col || line < 0) return {};

  if (memory_page.active) {
    if (line >= kMemoryPageLines || memory_page.text[line] == nullptr) return {};
    const int length = std::min(memory_page.length[line] - first_col, last_col - first_col + 1);
    if (length <= 0) return {};
    return {memory_page.text[line] + first_col, static_cast<size_t>(length)};
  }

  const ReportDescriptor& rd = report_descriptor;
  if (rd.format == ReportFormat::Dbf && page == 0 && line == 0 && report_header_length > 0) {
    const int length = std::min(report_header_length - first_col, last_col - first_col + 1);
    if (length <= 0) return {};
    return {second_buffer + first_col, static_cast<size_t>(length)};
  }

  if (page < 0 || page >= kMaxPages || line > kMaxPageLines) return {};
  if (page != page_info.page && !load_page(page)) return {};

  uint32_t start = 0;
  int rc = ix_find(line_index, &start, line_key(page, line));
  if (rc < 0) raise_error(rc);
  if (rc == 0) return {};
  uint32_t next = start;
  int32_t next_key = 0;
  rc = ix_next(line_index, &next, &next_key);
  if (rc == -1)
    next = start;
  else if (rc < 0)
    raise_error(rc);

  const ReaderRow& row = reader_of(rd.format);
  const int produced =
      std::clamp(row.read(rd.handle, line_buffer, start, next, last_col), 0, kLineMax);
  if (rd.format == ReportFormat::Flat && produced > 0 && line_buffer[0] == '\f') {
    return {line_buffer, 1};
  }
  const int length = std::min(produced, last_col + 1) - first_col;
  if (length <= 0) return {};
  return {line_buffer + first_col, static_cast<size_t>(length)};
}

ColumnSpan column_at(int position) {
  ColumnSpan span;
  if (position < 0) return span;
  int start = std::min(position, kLineMax - 1);
  while (start >= 0 && (column_map[start] & kMarkerBit) == 0) --start;
  if (start < 0) return span;
  span.start = start;
  span.found = true;
  span.end = page_info.width - 1;
  for (int k = position + 1; k < page_info.width && k < kLineMax; ++k) {
    if ((column_map[k] & kMarkerBit) != 0) {
      span.end = k - 1;
      break;
    }
  }
  return span;
}

void reset_markers() {
  for (uint16_t& word : column_map) word &= kWidthMask;
  column_map[0] |= kMarkerBit;
  int start = 0;
  for (int j = 0; j < kLineMax; ++j) {
    const int width = column_map[j] & kWidthMask;
    if (width == 0) break;
    start += width;
    if (start >= page_info.width || start >= kLineMax) break;
    column_map[start] |= kMarkerBit;
  }
}

void memory_page_put(int line, std::string_view text) {
  if (line < 0 || line >= kMemoryPageLines) return;
  size_t length = std::min<size_t>(text.size(), kLineMax);
  while (length > 0 && text[length - 1] == ' ') --length;
  memory_page.active = true;
  char*& slot = memory_page.text[line];
  if (length == 0) {
    mem_free(slot);
    slot = nullptr;
    memory_page.length[line] = 0;
    return;
  }
  if (slot == nullptr || memory_page.length[line] != static_cast<int16_t>(length)) {
    char* fresh = static_cast<char*>(mem_alloc_or_raise(length));
    mem_free(slot);
    slot = fresh;
    memory_page.length[line] = static_cast<int16_t>(length);
  }
  std::memcpy(slot, text.data(), length);
}

void memory_page_clear() {
  for (int line = 0; line < kMemoryPageLines; ++line) {
    mem_free(memory_page.text[line]);
    memory_page.text[line] = nullptr;
    memory_page.length[line] = 0;
  }
  memory_page.active = false;
}

void save_report_state(ReportStateSlot slot) {
  const ReportDescriptor& rd = report_descriptor;
  saved_states[static_cast<int>(slot)] =
      SavedReportState{rd.pages_known, rd.last_page_lines, rd.format,  rd.page_length,
                       page_info,      report_view,        report_pick};
  report_pick.left = -1;
}

void restore_report_state(ReportStateSlot slot) {
  std::optional<SavedReportState>& kept = saved_states[static_cast<int>(slot)];
  memory_page_clear();
  if (kept) {
    report_descriptor.pages_known = kept->pages_known;
    report_descriptor.last_page_lines = kept->last_page_lines;
    report_descriptor.format = kept->format;
    report_descriptor.page_length = kept->page_length;
    page_info = kept->page;
    report_pick = kept->pick;
    set_view(kept->view.first_column, kept->view.first_line, kept->view.last_column,
             kept->view.last_line);
    kept.reset();
  }
  if (slot == ReportStateSlot::Picker) reset_markers();
  message_clear();
  draw_report_view();
}

bool report_state_saved(ReportStateSlot slot) {
  return saved_states[static_cast<int>(slot)].has_value();
}

std::string report_check() {
  const ReportDescriptor& rd = report_descriptor;
  if (line_index >= 0 && rd.handle >= 0 && rd.pages_known >= 0) {
    for (int page = 0; page <= rd.pages_known; ++page) {
      uint32_t offset = 0;
      const int rc = ix_find(line_index, &offset, line_key(page, 0));
      if (rc != 1) return "1: key (" + std::to_string(page) + ", 0) of a known page is missing";
    }
  }
  if (rd.pages_known > kMaxPages || page_info.lines > kMaxPageLines || page_info.width > kLineMax) {
    return "2: a page or line number beyond its 16-bit key word";
  }
  if ((column_map[0] & kMarkerBit) == 0 && line_index >= 0) return "3: no marker at position 0";
  for (int line = 0; line < kMemoryPageLines; ++line) {
    const bool has_text = memory_page.text[line] != nullptr;
    if (has_text != (memory_page.length[line] != 0) || memory_page.length[line] > kLineMax) {
      return "4: memory page slot " + std::to_string(line) + " disagrees with its length";
    }
  }
  return "";
}
