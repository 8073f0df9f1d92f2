#pragma once
// Help topic sources and their compilation into a HelpBook (help_file.hpp).
//
// One source file holds one topic, in UTF-8. A header of "name: value"
// lines comes first (blank lines and lines starting with "#" are skipped),
// then a line "---", then the page exactly as it is shown:
//
//   tag:   Mov                    1 to 3 characters, no blanks; unique
//   title: Move: Move data        at most 51 characters (the message line)
//   id:    3                      optional; the six menu topics carry the
//                                 ids 1 to 6, the others are numbered by
//                                 the compiler from 7 in file order
//   menu:  cut F1                 optional, repeatable, or several entries
//                                 separated by ",": the menu items this
//                                 topic documents (menus: report input
//                                 paste cut fix output help; keys F1-F10)
//   links: Cpy Trn ^ - Pck        optional: what F1 to F9 lead to in the
//                                 Help menu, a tag each; "^" is the topic
//                                 of the menu help was entered from, "-"
//                                 leaves the key empty
//   ---
//   page text: at most 66 lines of at most 72 columns
//
// Page lines may use any character the PC character set has (arrows,
// box drawing), but no tabs or control characters; trailing blanks and
// trailing empty lines are dropped.
//
// The compiled file's header text carries the menu-item map, one line per
// mapped item: "item MENU KEY ID TAG" (for example "item cut F1 21 Mov"),
// after a first line "Trawlex help file". hlp_item_map reads it back.
//
// Every fault is reported as a HelpDiag naming the source file and line;
// the compiler reports them all and produces no book when there is one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "help/help_file.hpp"

struct HelpDiag {
  std::string file;
  int line = 0;  // 0: the fault concerns the file (or the whole set) as such
  std::string message;
};

// "file:line: message", or "file: message" for line 0.
std::string hlp_format_diag(const HelpDiag& d);

struct HelpMenuItem {
  std::string menu;  // one of kHelpMenus
  int key = 0;       // 1 to 10 for F1 to F10
  int line = 0;
};

struct HelpSource {
  std::string file;
  std::string tag;
  std::string title;  // in the PC character set
  int id = 0;         // 0: numbered by the compiler
  std::vector<HelpMenuItem> items;
  std::vector<std::string> links;  // tags, "^" or "-"
  std::vector<std::string> lines;  // the page, in the PC character set
  int tag_line = 0, id_line = 0, links_line = 0;
  int text_line = 0;  // source line of page line 0
};

// The menus a topic can document, in the order the map lists them.
inline constexpr std::string_view kHelpMenus[] = {"report", "input",  "paste", "cut",
                                                  "fix",    "output", "help"};

// Parses one source file; faults are appended to `diags`.
HelpSource hlp_parse_source(const std::string& file, std::string_view text,
                            std::vector<HelpDiag>& diags);

// Checks the set of topics as a whole (tags, ids, links, menu items, the
// six menu topics, the topic count) and builds the book, topics in id
// order. Answers nothing when `diags` holds a fault afterwards.
std::optional<HelpBook> hlp_compile(const std::vector<HelpSource>& sources,
                                    std::vector<HelpDiag>& diags);

struct HelpItemMapEntry {
  std::string menu;
  int key = 0;
  uint16_t id = 0;
  std::string tag;
};

// The menu-item map held in a compiled file's header text.
std::vector<HelpItemMapEntry> hlp_item_map(std::string_view header);
