// The option parser and the integer parsers.

#include "support/options.hpp"

#include <algorithm>
#include <cassert>
#include <type_traits>

namespace {

// One entry of a specification string.
struct OptionEntry {
  // Views into the specification string, so that string must outlive the entries; the marker is
  // not part of it.
  std::string_view name;
  char marker;  // 0 (flag), '*', '#' or '?'
  bool list;    // ended with '>'
};

bool is_marker(char c) { return c == '*' || c == '#' || c == '?'; }

// Splits the specification at "," and ">" into at most `room` entries;
// answers their number.
int split_specification(std::string_view spec, OptionEntry* entries, int room) {
  int count = 0;
  size_t start = 0;
  while (start < spec.size()) {
    size_t end = start;
    while (end < spec.size() && spec[end] != ',' && spec[end] != '>') ++end;
    const std::string_view text = spec.substr(start, end - start);
    // An empty entry has no usable name; in builds without assertions it still takes its place in
    // the order, and match_option passes over it.
    assert(!text.empty() && "empty entry in an option specification");
    OptionEntry e{text, 0, end < spec.size() && spec[end] == '>'};
    // The size test lets a marker character be an option name itself: the entry "?" is a flag
    // named "?", while "a?" is option "a" with an optional character.
    if (text.size() > 1 && is_marker(text.back())) {
      e.marker = text.back();
      e.name = text.substr(0, text.size() - 1);
    }
    assert(count < room && "option specification has too many entries");
    if (count == room) break;
    entries[count++] = e;
    // Steps over the separator; one at the very end adds no entry, so "a,b>" gives two.
    start = end + 1;
  }
  return count;
}

// Shared by both widths. The value is built in the unsigned type of the same size, so overlong
// numbers wrap: 70000 read into 16 bits gives 4464.
template <class Int>
int parse_integer(std::string_view text, Int& value, int base) {
  using Unsigned = std::make_unsigned_t<Int>;
  const size_t n = text.size();
  size_t at = 0;
  while (at < n && (static_cast<unsigned char>(text[at]) < 33 ||
                    static_cast<unsigned char>(text[at]) > 126)) {
    ++at;
  }
  bool negative = false;
  if (at < n && (text[at] == '-' || text[at] == '+')) {
    negative = text[at] == '-';
    ++at;
  }
  if (base == 16 && n - at >= 2 && text[at] == '0' &&
      (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    at += 2;
  }
  Unsigned v = 0;
  for (; at < n; ++at) {
    const char c = text[at];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'z') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'Z') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    if (c > '9' && digit >= base) break;
    v = static_cast<Unsigned>(v * static_cast<Unsigned>(base) + static_cast<Unsigned>(digit));
  }
  // Negates modulo the width: "-1" becomes 65535 in 16 bits, which converts to -1.
  if (negative) v = static_cast<Unsigned>(0u - v);
  value = static_cast<Int>(v);
  // Counted as used, so in glued options an "l" right after a number belongs to the number and
  // cannot start the next option.
  if (at < n && (text[at] == 'l' || text[at] == 'L')) ++at;
  return static_cast<int>(at);
}

}  // namespace

int parse_int(std::string_view text, int16_t& value, int base) {
  return parse_integer(text, value, base);
}

int parse_long(std::string_view text, int32_t& value, int base) {
  return parse_integer(text, value, base);
}

namespace {

// Size of the entry array in parse_options; raise it before a specification grows beyond this.
constexpr int kMaxEntries = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Stores one value through an entry's target; false when a list is full.
bool store_value(const OptionEntry& entry, const OptionTarget& target, int16_t value) {
  if (entry.list) {
    assert(target.kind == OptionTarget::Kind::List && !target.list.empty());
    if (target.kind != OptionTarget::Kind::List || target.list.empty()) return false;
    int16_t& free_places = target.list[0];
    assert(free_places < static_cast<int>(target.list.size()));
    // Repeats the assertion for builds without it. The old word 0 is also the index written, so it
    // must lie between 1 and size - 1. With four words and word 0 at 3, values go to indexes 3, 2
    // and 1, then the list refuses more.
    if (free_places <= 0 || free_places >= static_cast<int>(target.list.size())) return false;
    --free_places;
    target.list[static_cast<size_t>(free_places) + 1] = value;
    return true;
  }
  assert(target.kind == OptionTarget::Kind::Word && target.word != nullptr);
  if (target.kind != OptionTarget::Kind::Word || target.word == nullptr) return false;
  *target.word = value;
  return true;
}

// Walks the entries in specification order and takes the first that matches
// the option text at `text`. Answers the characters of the argument it used,
// or -1 when no entry matched (or its list was full). A text entry may also
// consume the next argument: `next` is then advanced.
int match_option(const char* text, const OptionEntry* entries, int entry_count,
                 std::span<const OptionTarget> targets, char**& next, char** end) {
  const std::string_view rest(text);
  for (int k = 0; k < entry_count; ++k) {
    const OptionEntry& e = entries[k];
    // Only a prefix has to match, since more options may be glued on behind. A flag "n" placed
    // before "nm" therefore hides "nm"; put the longer name first.
    if (e.name.empty() || rest.substr(0, e.name.size()) != e.name) continue;
    const std::string_view after = rest.substr(e.name.size());
    const OptionTarget& target = targets[static_cast<size_t>(k)];
    switch (e.marker) {
      case '*': {
        assert(target.kind == OptionTarget::Kind::Text && target.text != nullptr);
        if (target.kind != OptionTarget::Kind::Text || target.text == nullptr) return -1;
        if (!after.empty()) {
          *target.text = text + e.name.size();
        } else if (next < end) {
          *target.text = *next++;
        } else {
          *target.text = text + rest.size();  // the empty text at the argument's end
        }
        // The whole rest counts as used even when the value came from the next argument, which
        // ends the caller's loop over this one.
        return static_cast<int>(rest.size());
      }
      case '#': {
        // Without a digit the search goes on instead of failing, so "p#,p" reads "-p5" as a number
        // and "-p" as a flag.
        if (after.empty() || !is_digit(after[0])) continue;
        size_t skip = 0;
        int base = 10;
        if (after[0] == '0' && after.size() > 1 && (after[1] == 'x' || after[1] == 'X')) {
          base = 16;
          skip = 2;
        } else if (after[0] == '0') {
          // The leading zero is skipped but still counted: "017" stores 15 and uses three
          // characters; a lone "0" leaves nothing to parse and stores 0.
          base = 8;
          skip = 1;
        }
        int16_t value = 0;
        const int used = parse_int(after.substr(skip), value, base);
        if (!store_value(e, target, value)) return -1;
        return static_cast<int>(e.name.size() + skip) + used;
      }
      case '?': {
        // Going through unsigned char keeps codes above 127 positive.
        const int16_t value = after.empty() ? 0 : static_cast<unsigned char>(after[0]);
        if (!store_value(e, target, value)) return -1;
        return static_cast<int>(e.name.size()) + (after.empty() ? 0 : 1);
      }
      default:
        if (!store_value(e, target, 1)) return -1;
        return static_cast<int>(e.name.size());
    }
  }
  return -1;
}

}  // namespace

const char* parse_options(int& argc, char**& argv, std::string_view specification,
                          std::span<const OptionTarget> targets) {
  OptionEntry entries[kMaxEntries];
  const int entry_count = split_specification(specification, entries, kMaxEntries);
  assert(static_cast<size_t>(entry_count) == targets.size() && "one target per entry");
  // Keeps match_option from indexing past the targets when the counts differ and assertions are
  // off.
  const int usable = std::min(entry_count, static_cast<int>(targets.size()));

  char** const end = argv + argc;
  char** arg = argc > 0 ? argv + 1 : argv;  // argument 0 is the program name
  const char* unmatched = nullptr;
  while (arg < end) {
    const char* a = *arg;
    const std::string_view whole(a);
    if (whole == "--") {
      ++arg;
      break;
    }
    // A lone "-" ends the options but stays as an ordinary argument, unlike "--", which is
    // consumed.
    if (whole.empty() || whole == "-" || (a[0] != '-' && a[0] != '+')) break;
    const char* text = a[0] == '-' ? a + 1 : a;
    char** next = arg + 1;
    // Each match uses at least one character, because empty names never match, so this loop ends.
    while (*text != '\0') {
      const int used = match_option(text, entries, usable, targets, next, end);
      if (used < 0) {
        unmatched = text;
        break;
      }
      text += used;
    }
    if (unmatched != nullptr) break;
    // Moves past the argument only once all of it has matched, along with a following one taken as
    // a text value.
    arg = next;
  }
  argc = static_cast<int>(end - arg);
  argv = arg;
  return unmatched;
}
