// Parsing of help topic sources and the checks of the whole set; the
// syntax is described in help_source.hpp.

#include "help/help_source.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "support/code_page.hpp"

namespace {

// Ids 1 to 6 belong to the menu topics and must be given in their sources; automatic numbering in
// hlp_compile starts here.
constexpr uint16_t kFirstFreeId = 7;

// Subscripted by context topic id, hence the empty entry 0. The order must follow kHelpTopicReport
// to kHelpTopicInput, as hlp_compile puts these names in its messages.
const char* const kContextNames[] = {"",
                                     "the Report Area menu",
                                     "the Paste Area menu",
                                     "the Cut menu",
                                     "the Fix menu",
                                     "the Output menu",
                                     "the Input menu"};

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// Splits at runs of whitespace, so repeated blanks produce no empty words and a blank string gives
// an empty list.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::istringstream in{std::string(s)};
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// UTF-8 to the PC character set. A code the page cannot show (invalid
// UTF-8, a control character, a glyph the set lacks, or a byte that means
// something to the viewer: line feed, form feed, carriage return) gives a
// message instead.
std::optional<std::string> to_pc(std::string_view s, std::string& why) {
  // Each character becomes exactly one byte. That is why out.size() + 1 serves as the column in
  // the messages, and why callers can take the result's size as its width on the screen.
  std::string out;
  for (size_t i = 0; i < s.size();) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    uint32_t cp;
    int n;
    // The lead byte tells how many bytes the sequence has and supplies the topmost bits of the
    // code point.
    if (c < 0x80) {
      cp = c, n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, n = 4;
    } else {
      why = "invalid UTF-8 at column " + std::to_string(out.size() + 1);
      return std::nullopt;
    }
    // A sequence cut off by the end of the text is caught here, before the loop below reads its
    // continuation bytes.
    if (i + n > s.size()) {
      why = "invalid UTF-8 at column " + std::to_string(out.size() + 1);
      return std::nullopt;
    }
    for (int k = 1; k < n; ++k) {
      uint8_t cc = static_cast<uint8_t>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        why = "invalid UTF-8 at column " + std::to_string(out.size() + 1);
        return std::nullopt;
      }
      // Each continuation byte adds six bits. For E2 86 92 the value goes from 0x2 to 0x86 to
      // 0x2192, the right arrow.
      cp = cp << 6 | (cc & 0x3F);
    }
    if (cp < 0x20 || cp == 0x7F) {
      why = (cp == '\t' ? std::string("a tab") : "control character " + std::to_string(cp)) +
            " at column " + std::to_string(out.size() + 1);
      return std::nullopt;
    }
    int pc = cp437_glyph_byte(cp);
    // The test is on the converted byte, because a printable source character can land on one of
    // these values. A 0x0A let through would later be split as a line end by hlp_page_lines.
    if (pc <= 0 || pc == 0x0A || pc == 0x0C || pc == 0x0D) {
      why = "a character the PC character set cannot show at column " +
            std::to_string(out.size() + 1);
      return std::nullopt;
    }
    out.push_back(static_cast<char>(pc));
    i += n;
  }
  return out;
}

bool valid_tag(std::string_view t) {
  // "-" and "^" have their own meaning in a links field, so a topic with such a tag could not be
  // linked to.
  if (t.empty() || t.size() > kHelpTagSize || t == "-" || t == "^") return false;
  // Accepts 0x21 to 0x7E. Bytes from 0x80 up fail one of the two comparisons whether char is
  // signed or not.
  return std::all_of(t.begin(), t.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

class Parser {
 public:
  Parser(const std::string& file, std::vector<HelpDiag>& diags) : diags_(diags) {
    src_.file = file;
  }

  // Reads the header up to "---" and then hands the remaining lines to page(). A fault is recorded
  // and parsing goes on, so one run reports as many faults as it can.
  HelpSource run(std::string_view text) {
    std::vector<std::string> lines = split(text);
    size_t i = 0;
    bool ended = false;
    for (; i < lines.size(); ++i) {
      int no = static_cast<int>(i) + 1;
      std::string line = trim(lines[i]);
      if (line == "---") {
        ended = true;
        ++i;
        break;
      }
      if (line.empty() || line[0] == '#') continue;
      // The first colon separates name and value, so later ones stay in the value: "title: Move:
      // Move data" gives the title "Move: Move data".
      size_t colon = line.find(':');
      if (colon == std::string::npos) {
        fault(no, "expected \"name: value\" or \"---\" in the header");
        continue;
      }
      field(no, trim(std::string_view(line).substr(0, colon)),
            trim(std::string_view(line).substr(colon + 1)));
    }
    if (!ended) fault(static_cast<int>(lines.size()), "no \"---\" line ends the header");
    // Tests whether a tag line was seen, not whether the tag is good; field() has already reported
    // a bad one, and it should not be reported as missing too.
    if (src_.tag_line == 0) fault(1, "the header has no tag");
    if (src_.title.empty() && !title_seen_) fault(1, "the header has no title");
    // Without a "---" line the whole text was taken as header, and there is no page to read.
    if (ended) page(lines, i);
    return std::move(src_);
  }

 private:
  static std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Stops once `start` reaches the end, so a final line feed adds no empty line: "a\n" gives one
    // line here, whereas hlp_page_lines gives two.
    while (start < text.size()) {
      size_t nl = text.find('\n', start);
      std::string_view l = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
      // Lets sources with CR LF line ends through; to_pc would refuse the carriage return as a
      // control character.
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      lines.emplace_back(l);
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
    return lines;
  }

  void fault(int line, std::string message) {
    diags_.push_back({src_.file, line, std::move(message)});
  }

  // Answers false for a repeated field, and callers then return at once, so the first value
  // stands.
  bool once(int line, const std::string& name) {
    if (seen_.insert(name).second) return true;
    fault(line, "the header gives \"" + name + "\" twice");
    return false;
  }

  void field(int no, const std::string& name, const std::string& value) {
    if (name == "tag") {
      if (!once(no, name)) return;
      src_.tag_line = no;
      if (!valid_tag(value))
        fault(no, "tag \"" + value + "\" is not 1 to 3 characters without blanks");
      // Stored even when faulty, so that hlp_compile can still compare it with the other topics'
      // tags.
      src_.tag = value;
    } else if (name == "title") {
      if (!once(no, name)) return;
      title_seen_ = true;
      std::string why;
      std::optional<std::string> pc = to_pc(value, why);
      if (!pc) return fault(no, "title: " + why);
      if (pc->empty()) return fault(no, "the title is empty");
      if (pc->size() > kHelpTitleShown)
        fault(no, "the title is " + std::to_string(pc->size()) + " characters long, at most " +
                      std::to_string(kHelpTitleShown) + " fit the message line");
      src_.title = *pc;
    } else if (name == "id") {
      if (!once(no, name)) return;
      src_.id_line = no;
      char* end = nullptr;
      long v = std::strtol(value.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so *end shows trailing text such as the
      // "x" in "12x". An empty value needs its own test because it also leaves `end` at the
      // terminator. 0 is refused since it marks a topic without an explicit id, and 99 since it is
      // a link word.
      if (value.empty() || *end != '\0' || v < 1 || v > 65535 || v == kHelpLinkContext)
        return fault(no, "id \"" + value + "\" is not a number from 1 to 65535 other than 99");
      src_.id = static_cast<int>(v);
    } else if (name == "menu") {
      // There is no once() here, as menu lines may repeat and add up. "cut F1, fix F2" calls
      // menu_item twice; an empty piece, as after a trailing comma, is reported there as a fault.
      std::string_view rest = value;
      for (;;) {
        size_t comma = rest.find(',');
        menu_item(no, trim(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    } else if (name == "links") {
      if (!once(no, name)) return;
      src_.links_line = no;
      src_.links = words(value);
      if (src_.links.size() > kHelpLinks - 1) fault(no, "more than 9 links (F10 is always Prv)");
      for (const std::string& t : src_.links)
        if (t != "-" && t != "^" && !valid_tag(t)) fault(no, "link \"" + t + "\" is not a tag");
    } else {
      fault(no, "unknown header field \"" + name + "\"");
    }
  }

  void menu_item(int no, const std::string& entry) {
    std::vector<std::string> w = words(entry);
    bool menu_ok = w.size() == 2 && std::find(std::begin(kHelpMenus), std::end(kHelpMenus), w[0]) !=
                                        std::end(kHelpMenus);
    int key = 0;
    if (menu_ok && w[1].size() >= 2 && w[1][0] == 'F') key = std::atoi(w[1].c_str() + 1);
    // Rebuilding the key name from the number rejects other spellings: "F07" gives 7, but "F7" is
    // not the text that was written, and "F1x" fails likewise.
    if (!menu_ok || key < 1 || key > 10 || w[1] != "F" + std::to_string(key))
      return fault(no, "menu item \"" + entry + "\" is not a menu name and a key F1 to F10");
    src_.items.push_back({w[0], key, no});
  }

  void page(const std::vector<std::string>& lines, size_t first) {
    // `first` is the zero-based index of the line after "---", so adding 1 gives its source line.
    // Used without the 1, as for an empty page below, it names the "---" line itself.
    src_.text_line = static_cast<int>(first) + 1;
    size_t last = lines.size();
    while (last > first && trim(lines[last - 1]).empty()) --last;
    if (last == first) return fault(static_cast<int>(first), "the page is empty");
    for (size_t i = first; i < last; ++i) {
      int no = static_cast<int>(i) + 1;
      std::string raw = lines[i];
      while (!raw.empty() && raw.back() == ' ') raw.pop_back();
      std::string why;
      std::optional<std::string> pc = to_pc(raw, why);
      if (!pc) {
        fault(no, why);
        // A line that cannot be converted is kept as an empty one, so that page line k still
        // corresponds to source line text_line + k.
        pc = std::string();
      } else if (pc->size() > kHelpPageWidth) {
        fault(no, "line is " + std::to_string(pc->size()) + " columns wide, at most " +
                      std::to_string(kHelpPageWidth) + " fit");
      }
      if (src_.lines.size() == kHelpMaxLines)
        fault(no, "the page has more than " + std::to_string(kHelpMaxLines) + " lines");
      src_.lines.push_back(*pc);
    }
  }

  HelpSource src_;
  // The caller's own list: faults land in it directly, so it must outlive the parser.
  std::vector<HelpDiag>& diags_;
  std::set<std::string> seen_;
  // Tells a title that was given but refused from one that is absent, since src_.title is empty in
  // both cases.
  bool title_seen_ = false;
};

}  // namespace

std::string hlp_format_diag(const HelpDiag& d) {
  if (d.line <= 0) return d.file + ": " + d.message;
  return d.file + ":" + std::to_string(d.line) + ": " + d.message;
}

HelpSource hlp_parse_source(const std::string& file, std::string_view text,
                            std::vector<HelpDiag>& diags) {
  return Parser(file, diags).run(text);
}

std::optional<HelpBook> hlp_compile(const std::vector<HelpSource>& sources,
                                    std::vector<HelpDiag>& diags) {
  size_t faults_before = diags.size();
  if (sources.empty()) diags.push_back({"help", 0, "no topics"});
  if (sources.size() > kHelpMaxTopics)
    diags.push_back({sources[kHelpMaxTopics].file, 0,
                     "topic " + std::to_string(kHelpMaxTopics + 1) + " of " +
                         std::to_string(sources.size()) + ": at most " +
                         std::to_string(kHelpMaxTopics) + " topics fit a help file"});

  // Tags and explicit ids.
  std::map<std::string, const HelpSource*> by_tag;
  // Both maps point into `sources`, as do the later ones, so that vector must not change during
  // the call.
  std::map<int, const HelpSource*> by_id;
  for (const HelpSource& s : sources) {
    if (!s.tag.empty()) {
      // emplace keeps the earlier entry, and `it` then leads to it, which lets the message name
      // the place where the tag was first used.
      auto [it, fresh] = by_tag.emplace(s.tag, &s);
      if (!fresh)
        diags.push_back({s.file, s.tag_line,
                         "duplicate tag \"" + s.tag + "\" (also " + it->second->file + ":" +
                             std::to_string(it->second->tag_line) + ")"});
    }
    if (s.id != 0) {
      auto [it, fresh] = by_id.emplace(s.id, &s);
      if (!fresh)
        diags.push_back({s.file, s.id_line,
                         "duplicate id " + std::to_string(s.id) + " (also " + it->second->file +
                             ":" + std::to_string(it->second->id_line) + ")"});
    }
  }
  for (uint16_t ctx = kHelpTopicReport; ctx <= kHelpTopicInput; ++ctx)
    if (!by_id.count(ctx))
      diags.push_back(
          {"help", 0,
           "no topic has id " + std::to_string(ctx) + ", the topic of " + kContextNames[ctx]});

  // Ids for the rest, in file order.
  std::map<const HelpSource*, uint16_t> id_of;
  // All explicit ids are in by_id by now, so automatic numbers can step around them wherever they
  // stand in the list. If 8 is taken, the topics without an id get 7, 9, 10 and so on; 99 is
  // skipped because as a link word it means the context topic.
  int next = kFirstFreeId;
  for (const HelpSource& s : sources) {
    if (s.id != 0) {
      id_of[&s] = static_cast<uint16_t>(s.id);
      continue;
    }
    while (by_id.count(next) || next == kHelpLinkContext) ++next;
    by_id.emplace(next, &s);
    id_of[&s] = static_cast<uint16_t>(next++);
  }

  // Links and menu items.
  std::map<std::pair<std::string, int>, const HelpSource*> items;
  for (const HelpSource& s : sources) {
    for (const std::string& t : s.links)
      if (t != "-" && t != "^" && !by_tag.count(t))
        diags.push_back({s.file, s.links_line, "link to missing topic \"" + t + "\""});
    for (const HelpMenuItem& m : s.items) {
      auto [it, fresh] = items.emplace(std::make_pair(m.menu, m.key), &s);
      // A topic that lists the same item twice is let through; only a second topic claiming the
      // item is a fault.
      if (!fresh && it->second != &s)
        diags.push_back({s.file, m.line,
                         "menu item " + m.menu + " F" + std::to_string(m.key) +
                             " already has a topic (" + it->second->file + ")"});
    }
  }
  // Has to come before the book is built: by_tag[l] below would insert a null pointer for an
  // unknown tag, so each link must have been found by then.
  if (diags.size() != faults_before) return std::nullopt;

  HelpBook book;
  book.header = "Trawlex help file\n";
  // Walking kHelpMenus puts the lines in menu order; iterating over `items` would sort the menus
  // alphabetically.
  for (std::string_view menu : kHelpMenus)
    for (int key = 1; key <= 10; ++key) {
      auto it = items.find({std::string(menu), key});
      if (it == items.end()) continue;
      // hlp_item_map reads this line back as exactly five blank-separated words, so a change here
      // needs one there. It relies on tags having no blanks.
      book.header += "item " + std::string(menu) + " F" + std::to_string(key) + " " +
                     std::to_string(id_of[it->second]) + " " + it->second->tag + "\n";
    }
  for (const HelpSource& s : sources) {
    HelpTopic t;
    t.id = id_of[&s];
    t.tag = s.tag;
    t.title = s.title;
    for (size_t k = 0; k < s.links.size(); ++k) {
      const std::string& l = s.links[k];
      // Each source got its id above, so a link may lead to a topic later in the list. Keys after
      // the last listed link keep the 0 that `links` starts with.
      t.links[k] = l == "-" ? 0 : l == "^" ? kHelpLinkContext : id_of[by_tag[l]];
    }
    // The line feed goes in front of each line but the first. One after the last line would count
    // as an extra empty line when the page is split again.
    for (size_t k = 0; k < s.lines.size(); ++k) t.text += (k ? "\n" : "") + s.lines[k];
    book.topics.push_back(std::move(t));
  }
  // Sorting can wait until the end because links and the item map refer to topics by id, not by
  // position.
  std::sort(book.topics.begin(), book.topics.end(),
            [](const HelpTopic& a, const HelpTopic& b) { return a.id < b.id; });
  return book;
}

std::vector<HelpItemMapEntry> hlp_item_map(std::string_view header) {
  std::vector<HelpItemMapEntry> map;
  for (const std::string& line : hlp_page_lines(header)) {
    std::vector<std::string> w = words(line);
    // Passes over the title line, which has three words, and the empty piece behind the last line
    // feed. The length test ensures that a character follows the "F" of the key.
    if (w.size() != 5 || w[0] != "item" || w[2].size() < 2) continue;
    map.push_back(
        {w[1], std::atoi(w[2].c_str() + 1), static_cast<uint16_t>(std::atoi(w[3].c_str())), w[4]});
  }
  return map;
}
