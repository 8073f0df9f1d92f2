#pragma once
// The binary help file "trawlx.hlp": its layout, the one encoder and
// decoder of it, and the reader the help viewer uses. The help compiler
// writes files with hlp_encode; tests and tools read them back whole with
// hlp_decode; the viewer keeps the file open with a HelpReader and reads
// its index once and one page at a time.
//
// Layout (all numbers little-endian):
//
//   offset            size      meaning
//   0                 h + 1     header text, ended by a zero byte; readers
//                               skip it. The compiler puts the menu-item
//                               map in it (help_source.hpp).
//   h + 1             2         topic count, 1 to 300
//   h + 3             89 each   index, one record per topic:
//                                 0  2   topic id
//                                 2  3   tag, not terminated (blank-padded)
//                                 5  80  title, ended by a zero byte within
//                                        the 80 bytes (zero-padded)
//                                 85 4   file offset of the topic's page
//   page offsets      22 + n    a page:
//                                 0  20  ten link words: the ids reached by
//                                        F1 to F10; 0 no link, 99 the topic
//                                        of the menu help was entered from;
//                                        the tenth is always 0 (F10 is Prv)
//                                 20 2   text length n
//                                 22 n   text: lines separated by a line
//                                        feed (none after the last), at
//                                        most 66 lines
//
// Invariants of a file hlp_encode writes (hlp_decode checks 1-5):
//   1. the header has no zero byte of its own;
//   2. 1 <= count <= 300;
//   3. every page lies wholly inside the file;
//   4. every title is at most 79 bytes, so its zero byte fits;
//   5. every page has at most 66 lines;
//   6. pages follow the index in index order, with no gaps.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kHelpMaxTopics = 300;
inline constexpr int kHelpMaxLines = 66;
// Columns of the Report Area, where a page is shown.
inline constexpr int kHelpPageWidth = 72;
inline constexpr int kHelpTagSize = 3;
inline constexpr int kHelpTitleSize = 80;
// Titles are shown on the message line, which holds 51 characters.
inline constexpr int kHelpTitleShown = 51;
inline constexpr int kHelpIndexRecord = 2 + kHelpTagSize + kHelpTitleSize + 4;
inline constexpr int kHelpLinks = 10;
// Link word: the context topic of the menu from which help was entered.
inline constexpr uint16_t kHelpLinkContext = 99;
// Context topic ids: the topic shown by F10 in each menu.
inline constexpr uint16_t kHelpTopicReport = 1;
inline constexpr uint16_t kHelpTopicPaste = 2;
inline constexpr uint16_t kHelpTopicCut = 3;
inline constexpr uint16_t kHelpTopicFix = 4;
inline constexpr uint16_t kHelpTopicOutput = 5;
inline constexpr uint16_t kHelpTopicInput = 6;

// One topic: an index record and its page. Texts are bytes of the PC
// character set.
struct HelpTopic {
  uint16_t id = 0;
  std::string tag;    // 1 to 3 characters; blank-padded to 3 in the file
  std::string title;  // at most 79 bytes
  std::array<uint16_t, kHelpLinks> links{};
  std::string text;  // lines joined by "\n"
};

struct HelpBook {
  std::string header;  // without its zero byte
  std::vector<HelpTopic> topics;
};

// The file's bytes. Requires: the invariants 1, 2, 4 and 5 above hold for
// `book` (the compiler checks them first); tags of at most 3 characters.
[[nodiscard]] std::string hlp_encode(const HelpBook& book);

// Reads a file's bytes back. On damage answers nothing and sets `error` to
// what is wrong and where (the byte offset or topic). Tags come back with
// their padding blanks removed.
[[nodiscard]] std::optional<HelpBook> hlp_decode(std::string_view bytes, std::string& error);

// The lines of a page text (at least one).
std::vector<std::string> hlp_page_lines(std::string_view text);

// ---- the viewer's reader ----
//
// A HelpReader holds the open file and, once hlp_read_index succeeded, its
// index. It checks what it reads as hlp_decode does: a count of 1 to 300,
// index records wholly in the file, each title ended by its zero byte
// within its 80 bytes, each page wholly in the file with at most 66 lines.
// Titles and texts come back as the file's bytes (the PC character set).
// Allocations may throw std::bad_alloc.

// One index record; the tag keeps its 3 bytes as stored.
struct HelpIndexEntry {
  uint16_t id = 0;
  std::string tag;
  std::string title;
  uint32_t offset = 0;
};

struct HelpPage {
  std::array<uint16_t, kHelpLinks> links{};
  std::string text;
};

struct HelpReader {
  HelpReader() = default;
  HelpReader(const HelpReader&) = delete;
  HelpReader& operator=(const HelpReader&) = delete;
  ~HelpReader();  // closes the file

  int fd = -1;  // the open file, or -1
  std::vector<HelpIndexEntry> index;
};

// Closes what `reader` had open and opens `path` for reading. False when it
// cannot be opened or is not a regular file (a pipe or a device could make
// a read wait for ever).
[[nodiscard]] bool hlp_open(HelpReader& reader, const std::string& path);

// Reads the header (skipped), the count and the index. False for a file
// that is not open, an index already read, or damage; the index is then
// empty.
[[nodiscard]] bool hlp_read_index(HelpReader& reader);

// The entry with that id, or null.
const HelpIndexEntry* hlp_find(const HelpReader& reader, uint16_t id);

// Reads the page of `entry` into `page`. False on damage (the page lies
// beyond the end of the file, is cut short or has more than 66 lines);
// `page` is then unchanged.
[[nodiscard]] bool hlp_read_page(const HelpReader& reader, const HelpIndexEntry& entry,
                                 HelpPage& page);

// Forgets the index and closes the file.
void hlp_close(HelpReader& reader);
