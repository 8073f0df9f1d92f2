// Encoding and decoding of the help file; the layout is drawn in
// help_file.hpp.

#include "help/help_file.hpp"

#include <cassert>

namespace {

void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

uint32_t get16(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

uint32_t get32(std::string_view b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

constexpr size_t kPageHead = 2 * kHelpLinks + 2;

}  // namespace

std::string hlp_encode(const HelpBook& book) {
  assert(book.header.find('\0') == std::string::npos);
  assert(!book.topics.empty() && book.topics.size() <= kHelpMaxTopics);
  std::string out = book.header;
  out.push_back('\0');
  put16(out, static_cast<uint32_t>(book.topics.size()));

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
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < count; ++i, at += kHelpIndexRecord) {
    HelpTopic t;
    t.id = static_cast<uint16_t>(get16(bytes, at));
    t.tag = std::string(bytes.substr(at + 2, kHelpTagSize));
    while (!t.tag.empty() && t.tag.back() == ' ') t.tag.pop_back();
    std::string_view title = bytes.substr(at + 2 + kHelpTagSize, kHelpTitleSize);
    size_t end = title.find('\0');
    if (end == std::string_view::npos) {
      error = "the title of index record " + std::to_string(i) + " has no zero byte";
      return std::nullopt;
    }
    t.title = std::string(title.substr(0, end));
    offsets.push_back(get32(bytes, at + 2 + kHelpTagSize + kHelpTitleSize));
    book.topics.push_back(std::move(t));
  }
  for (uint32_t i = 0; i < count; ++i) {
    HelpTopic& t = book.topics[i];
    size_t off = offsets[i];
    std::string where =
        "the page of topic " + std::to_string(t.id) + " at offset " + std::to_string(off);
    if (off > bytes.size() || bytes.size() - off < kPageHead) {
      error = where + " lies beyond the end of the file";
      return std::nullopt;
    }
    for (int k = 0; k < kHelpLinks; ++k)
      t.links[k] = static_cast<uint16_t>(get16(bytes, off + 2 * k));
    uint32_t n = get16(bytes, off + 2 * kHelpLinks);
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
    lines.emplace_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) return lines;
    start = nl + 1;
  }
}
