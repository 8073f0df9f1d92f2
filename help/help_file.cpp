// Encoding and decoding of the help file; the layout is drawn in
// help_file.hpp.

#include "help/help_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>

namespace {

// Stores the low byte first and drops everything above 16 bits, so callers must pass values below
// 65536: 300 (0x012C) becomes the bytes 2C 01.
void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The low half goes out first, which lets get32 rebuild the number from two get16 calls.
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The casts to uint8_t stop a byte of 0x80 or more from being sign-extended where char is signed.
// Nothing is bounds-checked here, so the caller must know that at + 1 lies inside `b`.
uint32_t get16(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

uint32_t get32(std::string_view b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

constexpr size_t kPageHead = 2 * kHelpLinks + 2;

// One index record (kHelpIndexRecord bytes). False when the title has no
// zero byte within its 80 bytes.
bool parse_index_record(std::string_view rec, HelpIndexEntry& entry) {
  // Cutting the title out first confines the search to bytes 5 to 84 of the record; otherwise a
  // zero byte in the page offset could pass for the title's end.
  std::string_view title = rec.substr(2 + kHelpTagSize, kHelpTitleSize);
  const size_t end = title.find('\0');
  if (end == std::string_view::npos) return false;
  // `entry` is filled only after the title has passed, so a false answer leaves it as it was.
  entry.id = static_cast<uint16_t>(get16(rec, 0));
  entry.tag = std::string(rec.substr(2, kHelpTagSize));
  entry.title = std::string(title.substr(0, end));
  entry.offset = get32(rec, 2 + kHelpTagSize + kHelpTitleSize);
  return true;
}

// A page's head (kPageHead bytes): the links; answers the text length.
uint32_t parse_page_head(std::string_view head, std::array<uint16_t, kHelpLinks>& links) {
  for (int k = 0; k < kHelpLinks; ++k) links[k] = static_cast<uint16_t>(get16(head, 2 * k));
  return get16(head, 2 * kHelpLinks);
}

// Reads up to `count` bytes at `offset`; answers how many arrived (fewer at
// the end of the file or on an error).
size_t read_at(int fd, uint64_t offset, char* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    // pread takes its own offset, so the descriptor's file position plays no part and pages can be
    // read in any order. A partial read resumes behind the bytes that already arrived.
    const ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// The offset of the header's zero byte, or -1 when the file has none.
int64_t find_header_end(int fd) {
  char chunk[4096];
  for (uint64_t at = 0;;) {
    const size_t n = read_at(fd, at, chunk, sizeof chunk);
    const std::string_view got(chunk, n);
    // Only the n bytes just read are searched, since the rest of `chunk` may still hold the
    // previous round. The search precedes the short-read test because the last, short chunk can
    // contain the zero byte.
    const size_t zero = got.find('\0');
    if (zero != std::string_view::npos) return static_cast<int64_t>(at + zero);
    if (n < sizeof chunk) return -1;
    at += n;
  }
}

}  // namespace

std::string hlp_encode(const HelpBook& book) {
  assert(book.header.find('\0') == std::string::npos);
  assert(!book.topics.empty() && book.topics.size() <= kHelpMaxTopics);
  std::string out = book.header;
  out.push_back('\0');
  put16(out, static_cast<uint32_t>(book.topics.size()));

  // `out` holds the header, its zero byte and the count at this point, so adding the index size
  // gives the first page's offset. A 3-byte header with 2 topics gives 6 + 2 * 89 = 184.
  uint32_t page_off = static_cast<uint32_t>(out.size() + book.topics.size() * kHelpIndexRecord);
  for (const HelpTopic& t : book.topics) {
    assert(!t.tag.empty() && t.tag.size() <= kHelpTagSize);
    assert(t.title.size() < kHelpTitleSize);
    put16(out, t.id);
    std::string tag = t.tag;
    tag.resize(kHelpTagSize, ' ');
    out += tag;
    std::string title = t.title;
    title.resize(kHelpTitleSize, '\0');
    out += title;
    put32(out, page_off);
    // This step must equal what the second loop writes per page, or the later offsets go wrong: a
    // text of 100 bytes moves the next page by 22 + 100 = 122.
    page_off += static_cast<uint32_t>(kPageHead + t.text.size());
  }
  for (const HelpTopic& t : book.topics) {
    assert(hlp_page_lines(t.text).size() <= kHelpMaxLines);
    for (uint16_t link : t.links) put16(out, link);
    put16(out, static_cast<uint32_t>(t.text.size()));
    out += t.text;
  }
  return out;
}

std::optional<HelpBook> hlp_decode(std::string_view bytes, std::string& error) {
  HelpBook book;
  size_t zero = bytes.find('\0');
  if (zero == std::string_view::npos) {
    error = "the header text has no ending zero byte";
    return std::nullopt;
  }
  book.header = std::string(bytes.substr(0, zero));
  size_t at = zero + 1;
  // get16 does no bounds check, so the length has to be tested before each such read.
  if (bytes.size() < at + 2) {
    error = "the file ends before the topic count (offset " + std::to_string(at) + ")";
    return std::nullopt;
  }
  uint32_t count = get16(bytes, at);
  at += 2;
  if (count < 1 || count > kHelpMaxTopics) {
    error = "topic count " + std::to_string(count) + " is not 1 to 300";
    return std::nullopt;
  }
  if (bytes.size() < at + count * kHelpIndexRecord) {
    error = "the index of " + std::to_string(count) + " topics is cut short";
    return std::nullopt;
  }
  // HelpTopic has no place for the page offset, so offsets[i] is kept beside book.topics[i] for
  // the second loop.
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < count; ++i, at += kHelpIndexRecord) {
    HelpIndexEntry entry;
    if (!parse_index_record(bytes.substr(at, kHelpIndexRecord), entry)) {
      error = "the title of index record " + std::to_string(i) + " has no zero byte";
      return std::nullopt;
    }
    HelpTopic t;
    t.id = entry.id;
    t.tag = std::move(entry.tag);
    while (!t.tag.empty() && t.tag.back() == ' ') t.tag.pop_back();
    t.title = std::move(entry.title);
    offsets.push_back(entry.offset);
    book.topics.push_back(std::move(t));
  }
  for (uint32_t i = 0; i < count; ++i) {
    HelpTopic& t = book.topics[i];
    size_t off = offsets[i];
    std::string where =
        "the page of topic " + std::to_string(t.id) + " at offset " + std::to_string(off);
    // The first test keeps the unsigned subtraction from wrapping around when the offset lies past
    // the end.
    if (off > bytes.size() || bytes.size() - off < kPageHead) {
      error = where + " lies beyond the end of the file";
      return std::nullopt;
    }
    uint32_t n = parse_page_head(bytes.substr(off, kPageHead), t.links);
    // Cannot wrap after the check above. In a 300-byte file, a page at offset 200 may announce up
    // to 300 - 200 - 22 = 78 text bytes.
    if (bytes.size() - off - kPageHead < n) {
      error = where + " is cut short (" + std::to_string(n) + " text bytes announced)";
      return std::nullopt;
    }
    t.text = std::string(bytes.substr(off + kPageHead, n));
    if (hlp_page_lines(t.text).size() > kHelpMaxLines) {
      error = where + " has more than 66 lines";
      return std::nullopt;
    }
  }
  return book;
}

std::vector<std::string> hlp_page_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    // Without a further line feed the count is npos and the rest of the text is taken. A closing
    // line feed therefore yields one more, empty line: "a\n" gives "a" and "".
    lines.emplace_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) return lines;
    start = nl + 1;
  }
}

// ---- the viewer's reader ----

HelpReader::~HelpReader() { hlp_close(*this); }

bool hlp_open(HelpReader& reader, const std::string& path) {
  hlp_close(reader);
  // Not blocking: opening a pipe would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  // Asks about the open descriptor, not the path, so the file examined is the one that will be
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  reader.fd = fd;
  return true;
}

bool hlp_read_index(HelpReader& reader) {
  // hlp_find hands out pointers into this vector, so a loaded index is not replaced.
  if (reader.fd < 0 || !reader.index.empty()) return false;
  const int64_t zero = find_header_end(reader.fd);
  if (zero < 0) return false;
  const uint64_t count_at = static_cast<uint64_t>(zero) + 1;
  char count_bytes[2];
  if (read_at(reader.fd, count_at, count_bytes, 2) != 2) return false;
  const uint32_t count = get16(std::string_view(count_bytes, 2), 0);
  if (count < 1 || count > kHelpMaxTopics) return false;
  std::string records(count * kHelpIndexRecord, '\0');
  if (read_at(reader.fd, count_at + 2, records.data(), records.size()) != records.size())
    return false;
  // Built aside and moved in at the end, so a damaged record does not leave half an index in the
  // reader.
  std::vector<HelpIndexEntry> index(count);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view rec = std::string_view(records).substr(i * kHelpIndexRecord);
    if (!parse_index_record(rec.substr(0, kHelpIndexRecord), index[i])) return false;
  }
  reader.index = std::move(index);
  return true;
}

// The pointer leads into reader.index and dies with it at hlp_close or the next hlp_open. With
// duplicate ids the first record wins.
const HelpIndexEntry* hlp_find(const HelpReader& reader, uint16_t id) {
  for (const HelpIndexEntry& entry : reader.index)
    if (entry.id == id) return &entry;
  return nullptr;
}

bool hlp_read_page(const HelpReader& reader, const HelpIndexEntry& entry, HelpPage& page) {
  if (reader.fd < 0) return false;
  char head[kPageHead];
  if (read_at(reader.fd, entry.offset, head, kPageHead) != kPageHead) return false;
  HelpPage fresh;
  const uint32_t n = parse_page_head(std::string_view(head, kPageHead), fresh.links);
  // The length comes from two bytes, so a damaged file can ask for at most 65535 bytes here.
  fresh.text.resize(n);
  // The sum is formed in 64 bits because a stored offset near the 32-bit limit would otherwise
  // wrap to the start of the file.
  if (read_at(reader.fd, uint64_t{entry.offset} + kPageHead, fresh.text.data(), n) != n)
    return false;
  if (hlp_page_lines(fresh.text).size() > kHelpMaxLines) return false;
  page = std::move(fresh);
  return true;
}

void hlp_close(HelpReader& reader) {
  reader.index.clear();
  if (reader.fd >= 0) ::close(reader.fd);
  // Marks the reader as closed, so the destructor or a second call does not close the same
  // descriptor number again.
  reader.fd = -1;
}
