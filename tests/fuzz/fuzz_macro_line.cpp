// Fuzz target: the macro line interpreter on any line, against any scene,
// as the player drives it: the words of a command line substituted into
// the line (macro_substitute), comments and empty lines set aside
// (macro_line_parts), then the line judged (macro_plan).
//
// The first five bytes of an input choose the scene, the rest is the
// command line's text up to the first "\n" and the macro line after it
// (cut at 256 codes, as the player reads it):
//   byte 0, bit 0   the Paste Area is current, else the Report Area
//   byte 1          width: the page's positions (8 a step) or grid columns
//   byte 2          height: the page's lines or grid rows (40 a step)
//   bytes 3, 4      the reference point, within the area
// A name is readable when its first code is even and exists when it is
// not empty: no file is opened.
// A finding is a sanitizer report, a substituted line past 256 codes, an
// accepted plan that queues more keys than the queue holds, or an accepted
// pick that is turned over or outside the area's bounds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "macro/macro_stack.hpp"
#include "macro/replay.hpp"

namespace {

[[noreturn]] void finding(const char* what, std::string_view line) {
  std::fprintf(stderr, "fuzz_macro_line: %s: \"%.*s\"\n", what, static_cast<int>(line.size()),
               line.data());
  std::abort();
}

ReplayScene scene_of(const uint8_t* head) {
  ReplayScene s;
  s.paste_current = (head[0] & 1) != 0;
  if (s.paste_current) {
    s.width = head[1] % (kGridColumns + 1);
    s.height = head[2] * 40;
    s.bound_x = kGridColumns;
    s.bound_y = kGridRows;
  } else {
    s.width = head[1] * 8;
    s.height = head[2];
    s.bound_x = s.width;
    s.bound_y = s.height;
  }
  s.ref_x = s.width > 0 ? head[3] % s.width : 0;
  s.ref_y = s.height > 0 ? head[4] % s.height : 0;
  s.menu_labels = {"Pck", "Pst", "Fnd", "Pag", "Opt", "Hlp", "Quit"};
  s.menu_keys = {'p', 's', 'f', 'g', 'o', 'h', 'q'};
  s.paste_columns = s.paste_current ? s.width : head[1] % (kGridColumns + 1);
  const int rows = s.paste_current ? s.height : head[2];
  s.column = [rows](int column) {
    GridColumn c;
    c.start = column * 10;
    c.width = 10;
    c.rows = static_cast<int16_t>(rows);
    return c;
  };
  s.readable = [](std::string_view name) {
    return !name.empty() && (static_cast<uint8_t>(name[0]) & 1) == 0;
  };
  s.exists = [](std::string_view name) { return !name.empty(); };
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 5;
  if (size < kHead) return 0;
  const ReplayScene scene = scene_of(data);
  const std::string_view rest(reinterpret_cast<const char*>(data + kHead), size - kHead);
  const size_t newline = rest.find('\n');
  const std::string_view command_line =
      newline == std::string_view::npos ? "" : rest.substr(0, newline);
  std::string line(newline == std::string_view::npos ? rest : rest.substr(newline + 1));
  if (line.size() > static_cast<size_t>(kMacroLineMax)) line.resize(kMacroLineMax);

  if (!macro_substitute(&line, macro_split_words(command_line))) return 0;
  if (line.size() > static_cast<size_t>(kMacroLineMax)) finding("substituted past 256 codes", line);
  if (!macro_line_parts(line)) return 0;
  const ReplayPlan plan = macro_plan(line, scene);
  if (!plan.refusal.empty()) return 0;
  if (plan.keys.size() > static_cast<size_t>(kMacroQueueSize)) finding("keys past the queue", line);
  if (plan.pick) {
    const PickRect& p = *plan.pick;
    if (p.left > p.right || p.top > p.bottom) finding("a pick turned over", line);
    if (p.left < 0 || p.top < 0 || (scene.bound_x > 0 && p.right >= scene.bound_x) ||
        (scene.bound_y > 0 && p.bottom >= scene.bound_y)) {
      finding("a pick outside the bounds", line);
    }
  }
  return 0;
}
