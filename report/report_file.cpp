#include "report/report_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/error_trap.hpp"
#include "storage/buffered_file.hpp"
#include "storage/keyed_index.hpp"
#include "storage/near_heap.hpp"
#include "ui/message_line.hpp"

namespace {

const ReaderRow& reader_of(const ReportFile& file, ReportFormat format) {
  const ReaderRow& row = file.readers[std::clamp(static_cast<int>(format), 0, kFormatCount - 1)];
  assert(row.scan != nullptr && row.read != nullptr && "report_install_reader first");
  return row;
}

// Puts the column map back when a page load is abandoned half-way, so that
// the current page keeps its layout.
class ColumnMapGuard {
 public:
  explicit ColumnMapGuard(ReportFile& file) : file_(file) {
    std::memcpy(copy_, file.column_map, sizeof copy_);
  }
  ~ColumnMapGuard() {
    if (!committed_) std::memcpy(file_.column_map, copy_, sizeof copy_);
  }
  ColumnMapGuard(const ColumnMapGuard&) = delete;
  ColumnMapGuard& operator=(const ColumnMapGuard&) = delete;
  void commit() { committed_ = true; }

 private:
  ReportFile& file_;
  uint16_t copy_[kLineMax];
  bool committed_ = false;
};

void index_create(ReportFile& file) {
  const VmPtr header = ix_create(kIxNodeSize, 0, kIxKeyType);
  if (header == 0) return;
  file.line_index = ix_open(header);
  file.column_map[0] |= kMarkerBit;
}

}  // namespace

ReportFile::~ReportFile() { memory_page_clear(*this); }

void report_install_reader(ReportFile& file, ReportFormat format, const ReaderRow& row) {
  file.readers[std::clamp(static_cast<int>(format), 0, kFormatCount - 1)] = row;
}

const ReaderRow& report_reader(const ReportFile& file, ReportFormat format) {
  return reader_of(file, format);
}

void report_store_init(ReportFile& file) {
  if (file.line_index < 0) index_create(file);
}

void report_store_close(ReportFile& file) {
  if (file.descriptor.handle >= 0) bf_close(file.descriptor.handle);
  file.descriptor.handle = -1;
  file.reader_state.reset();
  memory_page_clear(file);
  if (file.line_index >= 0) ix_close(file.line_index);
  file.line_index = -1;
}

void report_file_attach(ReportFile& file, std::string_view name, int handle, ReportFormat format,
                        int page_length, int record_length, char delimiter) {
  memory_page_clear(file);
  if (file.line_index < 0) {
    index_create(file);
  } else {
    message_show("Initializing new file...");
    ix_clear(file.line_index);
  }
  if (file.descriptor.handle >= 0 && file.descriptor.handle != handle) {
    bf_close(file.descriptor.handle);
  }
  ReportDescriptor rd;
  rd.handle = static_cast<int16_t>(handle);
  rd.name = std::string(name);
  rd.format = format;
  rd.page_length = static_cast<int16_t>(page_length < 0 ? -1 : page_length);
  rd.record_length = static_cast<uint16_t>(rd.format == ReportFormat::Fixed ? record_length : 0);
  rd.delimiter = delimiter;
  file.descriptor = rd;
  file.page.page = -1;
  file.header_length = 0;
  file.reader_state.reset();

  // An empty or unreadable file still becomes the Report File.
  (void)load_page(file, 0);
}

int report_file_open(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return bf_open(name.c_str(), 0);
}

void report_open_initial(ReportFile& file, std::string_view name, int handle) {
  ReportDescriptor& rd = file.descriptor;
  rd.handle = static_cast<int16_t>(handle);
  rd.name = std::string(name);
  rd.pages_known = -1;
  rd.last_page_lines = -1;
  if (rd.format != ReportFormat::Fixed) rd.record_length = 0;
  if (load_page(file, 0)) {
    memory_page_clear(file);
  } else {
    rd.name.clear();
  }
}

bool load_page(ReportFile& file, int page) {
  const ReportDescriptor& rd = file.descriptor;
  if (page < 0 || rd.handle < 0 || file.line_index < 0) return false;
  ColumnMapGuard guard(file);
  const bool exists = reader_of(file, rd.format).scan(file, page);
  reset_markers(file);
  guard.commit();
  return exists;
}

std::string_view fetch_line(ReportFile& file, int page, int line, int first_col, int last_col) {
  first_col = std::max(first_col, 0);
  last_col = std::min(last_col, kLineMax - 1);
  if (last_col < first_col || line < 0) return {};

  const MemoryPage& memory = file.memory;
  if (memory.active) {
    if (line >= kMemoryPageLines || memory.text[line] == nullptr) return {};
    const int length = std::min(memory.length[line] - first_col, last_col - first_col + 1);
    if (length <= 0) return {};
    return {memory.text[line] + first_col, static_cast<size_t>(length)};
  }

  const ReportDescriptor& rd = file.descriptor;
  if (rd.format == ReportFormat::Dbf && page == 0 && line == 0 && file.header_length > 0) {
    const int length = std::min(file.header_length - first_col, last_col - first_col + 1);
    if (length <= 0) return {};
    return {file.second_buffer + first_col, static_cast<size_t>(length)};
  }

  if (page < 0 || page >= kMaxPages || line > kMaxPageLines) return {};
  if (page != file.page.page && !load_page(file, page)) return {};

  uint32_t start = 0;
  int rc = ix_find(file.line_index, &start, line_key(page, line));
  if (rc < 0) raise_error(rc);
  if (rc == 0) return {};
  uint32_t next = start;
  int32_t next_key = 0;
  rc = ix_next(file.line_index, &next, &next_key);
  if (rc == -1)
    next = start;
  else if (rc < 0)
    raise_error(rc);

  const int produced =
      std::clamp(reader_of(file, rd.format).read(file, start, next, last_col), 0, kLineMax);
  const char* text = file.line_buffer;
  if (rd.format == ReportFormat::Flat && produced > 0 && text[0] == '\f') return {text, 1};
  const int length = std::min(produced, last_col + 1) - first_col;
  if (length <= 0) return {};
  return {text + first_col, static_cast<size_t>(length)};
}

ColumnSpan column_at(const ReportFile& file, int position) {
  ColumnSpan span;
  if (position < 0) return span;
  int start = std::min(position, kLineMax - 1);
  while (start >= 0 && (file.column_map[start] & kMarkerBit) == 0) --start;
  if (start < 0) return span;
  span.start = start;
  span.found = true;
  span.end = file.page.width - 1;
  for (int k = position + 1; k < file.page.width && k < kLineMax; ++k) {
    if ((file.column_map[k] & kMarkerBit) != 0) {
      span.end = k - 1;
      break;
    }
  }
  return span;
}

void reset_markers(ReportFile& file) {
  uint16_t* map = file.column_map;
  for (int j = 0; j < kLineMax; ++j) map[j] &= kWidthMask;
  map[0] |= kMarkerBit;
  int start = 0;
  for (int j = 0; j < kLineMax; ++j) {
    const int width = map[j] & kWidthMask;
    if (width == 0) break;
    start += width;
    if (start >= file.page.width || start >= kLineMax) break;
    map[start] |= kMarkerBit;
  }
}

void memory_page_put(ReportFile& file, int line, std::string_view text) {
  if (line < 0 || line >= kMemoryPageLines) return;
  MemoryPage& memory = file.memory;
  size_t length = std::min<size_t>(text.size(), kLineMax);
  while (length > 0 && text[length - 1] == ' ') --length;
  memory.active = true;
  char*& slot = memory.text[line];
  if (length == 0) {
    mem_free(slot);
    slot = nullptr;
    memory.length[line] = 0;
    return;
  }
  if (slot == nullptr || memory.length[line] != static_cast<int16_t>(length)) {
    char* fresh = static_cast<char*>(mem_alloc_or_raise(length));
    mem_free(slot);
    slot = fresh;
    memory.length[line] = static_cast<int16_t>(length);
  }
  std::memcpy(slot, text.data(), length);
}

void memory_page_clear(ReportFile& file) {
  MemoryPage& memory = file.memory;
  for (int line = 0; line < kMemoryPageLines; ++line) {
    mem_free(memory.text[line]);
    memory.text[line] = nullptr;
    memory.length[line] = 0;
  }
  memory.active = false;
}

void memory_page_layout(ReportFile& file, int width, int lines) {
  file.page.page = 0;
  file.page.width = static_cast<int16_t>(width);
  file.page.lines = static_cast<int16_t>(lines);
  file.page.break_line = -1;
  file.descriptor.pages_known = 1;
  file.descriptor.last_page_lines = static_cast<int16_t>(lines);
  for (uint16_t& word : file.column_map) word &= kWidthMask;
}

std::string report_check(const ReportFile& file) {
  const ReportDescriptor& rd = file.descriptor;
  if (file.line_index >= 0 && rd.handle >= 0 && rd.pages_known >= 0) {
    for (int page = 0; page <= rd.pages_known; ++page) {
      uint32_t offset = 0;
      const int rc = ix_find(file.line_index, &offset, line_key(page, 0));
      if (rc != 1) return "1: key (" + std::to_string(page) + ", 0) of a known page is missing";
    }
  }
  const PageInfo& pi = file.page;
  if (rd.pages_known > kMaxPages || pi.lines > kMaxPageLines || pi.width > kLineMax) {
    return "2: a page or line number beyond its 16-bit key word";
  }
  if ((file.column_map[0] & kMarkerBit) == 0 && file.line_index >= 0) {
    return "3: no marker at position 0";
  }
  for (int line = 0; line < kMemoryPageLines; ++line) {
    const bool has_text = file.memory.text[line] != nullptr;
    if (has_text != (file.memory.length[line] != 0) || file.memory.length[line] > kLineMax) {
      return "4: memory page slot " + std::to_string(line) + " disagrees with its length";
    }
  }
  return "";
}
