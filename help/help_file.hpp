#pragma once
// The binary help file "trawlx.hlp": its layout, and the one encoder and
// decoder of it. The help compiler writes files with hlp_encode; tests and
// tools read them back with hlp_decode.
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
