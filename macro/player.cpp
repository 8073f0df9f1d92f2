/*
 * Replays macro files as keystrokes. When the key queue is empty, macro_next_key has
 * macro_read_line fetch a line, macro_interpret substitutes its parameters, offers the user a
 * pause and has it turned into a plan, and apply sets pick and cursor and fills the queue. A line
 * may instead start another macro or a command, so the current context can change or vanish during
 * interpretation and has to be looked up again afterwards. Refusals pass through macro_error,
 * which empties the queue and answers 0.
 */
#include "macro/player.hpp"

#include <unistd.h>

#include <algorithm>

#include "area/area_cursor.hpp"
#include "macro/macro_stack.hpp"
#include "paste/paste_area.hpp"
#include "report/markers.hpp"
#include "report/report_area.hpp"
#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/screen.hpp"
#include "storage/buffered_file.hpp"
#include "support/charset.hpp"
#include "support/format.hpp"
#include "ui/menus.hpp"
#include "ui/message_line.hpp"
#include "ui/shell.hpp"
#include "ui/window.hpp"

namespace {

MacroWorld world;

// The key queue: codes [queue_read, queue_count) are still to be given.
int queue[kMacroQueueSize];
int queue_read = 0;
int queue_count = 0;
bool step = false;
bool relative = true;
bool failed = false;

// Messages naming the macro are cut to this many characters.
constexpr int kMessageMax = 65;
// The row of the Paste Area's ruler (the column names).
constexpr int kPasteRulerRow = 2;

// Leaves the failed flag alone, so a failure is remembered through later resets until
// player_reset.
void reset_state() {
  queue_read = 0;
  queue_count = 0;
  step = false;
  relative = true;
}

Areas& areas() { return world.report->areas; }

template <class... Args>
std::string format(const char* layout, const Args&... args) {
  char text[kMessageMax];
  const int n = fmt_print(text, sizeof text, layout, args...);
  return std::string(text, static_cast<size_t>(n));
}

void draw_rect(AreaSide& side, const PickRect& r) {
  if (r.right >= r.left && r.bottom >= r.top) side.draw_pick(r);
}

// Cancels the pick of the current area and redraws what it covered.
void cancel_pick() {
  AreaSide& side = area_current_side(areas());
  if (!side.pick_exists()) return;
  // The rectangle is taken before the pick is cleared, since it is needed afterwards to redraw the
  // area it covered.
  const PickRect r = side.pick_rect();
  side.clear_pick();
  draw_rect(side, r);
}

// What a line is judged by, from the program's state now.
ReplayScene scene_now() {
  ReplayScene s;
  const ReportArea& report = *world.report;
  Grid& grid = world.paste->grid;
  const JournalReference& ref = report.reference;
  const GridExtent& e = grid_extent(grid);
  s.paste_current = area_current_kind() == AreaKind::Paste;
  // In the Paste Area the size is the part in use, while the bounds are the whole grid; in the
  // report both are the page.
  if (s.paste_current) {
    s.width = e.columns;
    s.height = e.rows;
    s.ref_x = ref.paste_column;
    s.ref_y = ref.paste_row;
    s.bound_x = kGridColumns;
    s.bound_y = kGridRows;
  } else {
    s.width = report.file.page.width;
    s.height = report.file.page.lines;
    s.ref_x = ref.report_position;
    s.ref_y = ref.report_line;
    s.bound_x = s.width;
    s.bound_y = s.height;
  }
  // Both lists grow together, and a missing label becomes an empty string, so one index means the
  // same item in both.
  for (const WindowItem* it = menu_top()->items; it != nullptr; it = it->next) {
    s.menu_labels.emplace_back(it->label != nullptr ? it->label : "");
    s.menu_keys.push_back(it->key);
  }
  s.paste_columns = e.columns;
  s.column = [&grid](int column) {
    // Clamping keeps any column number asked for inside the grid: -3 reads column 0.
    return grid_column(grid, std::clamp(column, 0, kGridColumns - 1));
  };
  // The input command opens its file as a typed name: the same test here.
  s.readable = [](std::string_view name) {
    std::string bytes;
    const int handle = report_file_open_typed(world.report->file, name, &bytes);
    if (handle < 0) return false;
    bf_close(handle);
    return true;
  };
  s.exists = [](std::string_view name) { return ::access(text_to_utf8(name).c_str(), F_OK) == 0; };
  return s;
}

// Carries out an accepted line. Answers 1 when it queued keys.
int apply(const ReplayPlan& plan) {
  // The old pick goes before a new one is stored below; done later, it would wipe out the new one.
  cancel_pick();
  Areas& a = areas();
  AreaSide& side = area_current_side(a);
  if (plan.pick) {
    const PickRect& r = *plan.pick;
    if (area_current_kind() == AreaKind::Paste) {
      world.paste->pick = PastePick{static_cast<int16_t>(r.left), static_cast<int16_t>(r.top),
                                    static_cast<int16_t>(r.right), static_cast<int16_t>(r.bottom),
                                    static_cast<int16_t>(plan.pick_flag)};
    } else {
      world.report->pick = ReportPick{static_cast<int16_t>(r.left), static_cast<int16_t>(r.top),
                                      static_cast<int16_t>(r.right), static_cast<int16_t>(r.bottom),
                                      static_cast<int16_t>(plan.pick_flag)};
    }
  }
  if (plan.cursor) {
    area_set_cursor(a, plan.cursor->x + plan.cursor_offset, plan.cursor->y);
  }
  // Execute and Run return at once with nothing queued; after Execute the next macro_next_key
  // reads the new macro's first line. The other actions go on to queue the plan's keys, if it has
  // any.
  switch (plan.action) {
    case ReplayAction::None:
      break;
    case ReplayAction::Execute:
      macro_execute(plan.text);
      return 0;
    case ReplayAction::Run:
      run_command(text_to_utf8(plan.text), plan.seconds);
      return 0;
    case ReplayAction::Beep:
      beep(1);
      break;
    case ReplayAction::Step:
      step = true;
      break;
    case ReplayAction::SetMarkers:
    case ReplayAction::AddMarkers:
      markers_set(*world.report, plan.markers, plan.action == ReplayAction::SetMarkers);
      break;
  }
  if (plan.keys.empty()) return 0;
  queue_count = static_cast<int>(plan.keys.size());
  std::copy(plan.keys.begin(), plan.keys.end(), queue);
  queue_read = 0;
  if (area_make_visible(a, a.cursor.x, a.cursor.y) == 0 && side.pick_exists()) {
    draw_rect(side, side.pick_rect());
  }
  // The column still follows the area cursor; just the screen row is replaced by the ruler's.
  if (plan.ruler_cursor) {
    int column = 0;
    int row = 0;
    area_to_screen(a.cursor.x, a.cursor.y, &column, &row);
    cursor_set(column, kPasteRulerRow);
  } else {
    area_cursor_place(a);
  }
  return 1;
}

// The user's chance to interrupt before a line runs: a key typed meanwhile
// is dropped; Esc, or any line in step mode, asks what to do. The line runs
// when the context is still executing afterwards.
void pause_check(MacroContext& c, std::string& line) {
  const int mode = c.mode;
  // With mode 0 the macro_executing hook answers 0, so keys come from the user instead of the
  // queue. Each way out must put the mode back, unless the context itself is gone.
  c.mode = 0;  // the real keyboard
  int key = 0;
  if (key_typeahead(&key) == 0 && !step) {
    c.mode = mode;
    return;
  }
  const std::string name(c.word(0));
  for (;;) {
    if (step) {
      std::replace(line.begin(), line.end(), '\t', ' ');
      message_show(
          format("%p, %i: %b", name, c.line_number, std::string_view(line).substr(0, kMessageMax)));
      key = wait_key();
    }
    // Without step mode this first sees the key typed ahead; any key but Esc is used up here and
    // the line runs.
    if (key != kKeyEsc) {
      c.mode = mode;
      return;
    }
    for (;;) {
      message_show(format("%p, %i: (C)ancel,(R)esume,(S)tep,(P)ause: ", name, c.line_number));
      const int answer = wait_key();
      // Folds capitals to small letters, so 'C' (67) becomes 'c' (99). An answer that matches no
      // choice asks again.
      const int choice = answer >= 'A' && answer <= 'Z' ? answer + 32 : answer;
      if (choice == 's') {
        step = true;
        // Leaves just the question loop; the outer loop now finds step set, shows the line and
        // waits for a key.
        break;
      }
      if (choice == 'c') {
        // Frees the context that c refers to, so c must not be touched after this, not even to
        // restore its mode. macro_interpret notices the empty stack and drops the line.
        macro_stop_all();
        step = false;
        return;
      }
      if (choice == 'r') {
        step = false;
        message_clear();
        c.mode = mode;
        return;
      }
      if (choice == 'p') {
        message_show(format("%p, %i: To resume execution, press Ctrl-Q", name, c.line_number));
        c.mode = mode;
        c.position = c.line_start;  // the line is read again on Ctrl+Q
        step = false;
        macro_push(std::nullopt);
        macro_current()->mode = kMacroPaused;
        return;
      }
    }
  }
}

// Execution starts on the context just pushed, its file open.
bool start_execution() {
  macro_current()->mode = kMacroExecuting;
  message_clear();
  macro_reference_start();
  return true;
}

}  // namespace

void player_bind(const MacroWorld& w) { world = w; }

void macro_reference_start() {
  Areas& a = areas();
  JournalReference& ref = world.report->reference;
  if (area_current_kind() == AreaKind::Paste) {
    ref.set_paste(a.cursor.column, a.cursor.y);
    ref.set_report(0, 0);
  } else {
    ref.set_report(a.cursor.x, a.cursor.y);
    ref.set_paste(0, 0);
  }
}

void macro_reference_to_cursor() {
  if (macro_current() == nullptr) return;
  AreaSide& side = area_current_side(areas());
  side.goto_reference(side.pick_x(areas().cursor), areas().cursor.y);
}

bool macro_execute(std::string_view command_line) {
  if (!macro_push(command_line)) return false;
  if (!macro_file_open_read()) {
    // Built before macro_resume, which frees the context holding the name. macro_error then
    // reports against the macro below, if there is one.
    const std::string text =
        format("Macro file %p not found", std::string(macro_current()->word(0)));
    macro_resume();
    macro_error(text);
    return false;
  }
  return start_execution();
}

bool macro_execute_prompt() {
  for (;;) {
    message_show("Macro to execute: ");
    char buffer[101];
    const int count = prompt_line(buffer, 100);
    // The count includes one code beyond the text: 4 means an answer of three characters, and 1 or
    // less means an empty one.
    if (count <= 1) {
      message_clear();
      return false;
    }
    const std::string answer(buffer, static_cast<size_t>(count - 1));
    // Taken before the push, which makes the new context, with mode 0, the current one.
    const int noted = macro_current() != nullptr ? macro_current()->mode : 0;
    if (!macro_push(answer)) return false;
    if (!macro_file_open_read()) {
      message_alert(format("Can't find macro %p", std::string(macro_current()->word(0))));
      macro_resume();
      continue;
    }
    // The new context is popped again so that the recording is current with its file open for
    // writing when the journal line arrives. The macro is then pushed and opened a second time.
    // Only the journal line is cut to the message length; the push uses the whole answer.
    if (noted == kMacroRecording) {
      // The recording gets the line that starts the macro, and nothing of
      // what it does.
      macro_file_close();
      macro_resume();
      journal_write(JournalKind::Exe, answer.substr(0, kMessageMax));
      if (!macro_push(answer)) return false;
      if (!macro_file_open_read()) {
        message_alert(format("Can't find macro %p", std::string(macro_current()->word(0))));
        macro_resume();
        return false;
      }
    }
    return start_execution();
  }
}

bool macro_execute_command_line(int argc, char** argv) {
  std::string joined;
  for (int k = 0; k < argc; ++k) {
    joined += argv[k];
    joined += ' ';
  }
  // The words "@job" and "a" become "@job a "; macro_split_words later drops the "@" and the
  // trailing blank.
  return macro_execute(utf8_to_text(joined, world.report->file.encoding_choice.page));
}

int macro_next_key(int* code) {
  if (queue_read >= queue_count && macro_read_line() == 0) return 0;
  if (queue_read >= queue_count) return 0;
  *code = queue[queue_read++];
  return 1;
}

int macro_read_line() {
  for (;;) {
    MacroContext* c = macro_current();
    if (c == nullptr || c->mode != kMacroExecuting) return 0;
    // The number moves on only now, so alerts raised while the previous line's keys were being
    // used still named that line.
    if (c->line_done) ++c->line_number;
    c->line_done = false;
    c->line_start = c->position;
    std::string line;
    const MacroLineEnd end = macro_file_read_line(&line);
    if (end == MacroLineEnd::End) {
      // Frees c. If the macro below is executing, the loop goes on with its next line in the same
      // call, so the end of a nested macro is not seen by the caller.
      macro_resume();
      const MacroContext* now = macro_current();
      if (now != nullptr && now->mode == kMacroExecuting) continue;
      return macro_error();
    }
    // Kept because interpreting may pop this context; looking it up by serial cannot mistake a
    // newer context at the same address for it.
    const uint64_t serial = c->serial;
    const int result = macro_interpret(std::move(line));
    // The next line has the next number, unless this one was cut at 256
    // codes (its rest keeps the number) or is to be read again (a pause).
    MacroContext* still = macro_find(serial);
    if (still != nullptr && end == MacroLineEnd::Line && still->position != still->line_start) {
      still->line_done = true;
    }
    return result;
  }
}

int macro_interpret(std::string line) {
  queue_read = 0;
  queue_count = 0;
  MacroContext* c = macro_current();
  // Parameters are filled in before the line is taken apart, so the following steps see the
  // substituted text.
  if (c != nullptr && !macro_substitute(&line, c->args)) return macro_error(kMacroParameterError);
  if (!macro_line_parts(line)) return 0;
  if (c != nullptr) pause_check(*c, line);
  // pause_check may have emptied the stack or put a paused context on top, so the old pointer is
  // not used again. In either case the line is dropped here.
  c = macro_current();
  if (c == nullptr || c->mode != kMacroExecuting) return macro_error();
  // The scene is taken after the pause check, right before the line is judged, so it shows the
  // state the line will act on.
  const ReplayPlan plan = macro_plan(line, scene_now());
  relative = !plan.absolute;
  if (!plan.refusal.empty()) return macro_error(plan.refusal);
  return apply(plan);
}

int macro_error(std::string_view text) {
  const MacroContext* current = macro_current();
  // A refusal while recording does not count as a failed run; one with no context at all does. The
  // mode is tested before the alert, which may empty the stack.
  if (current == nullptr || current->mode != kMacroRecording) failed = true;
  if (const MacroContext* c = current) {
    message_alert(
        format("Macro %p, %i: %p", std::string(c->word(0)), c->line_number, std::string(text)));
  } else {
    message_alert(text);
  }
  // Keys still queued from the refused line are thrown away, so none of them reaches a menu after
  // the alert.
  reset_state();
  return 0;
}

int macro_error() {
  cancel_pick();
  reset_state();
  return 0;
}

void macro_cancel_all() {
  macro_stop_all();
  reset_state();
  failed = true;
}

bool macro_relative() { return relative; }

bool macro_failed() { return failed; }

void player_reset() {
  reset_state();
  failed = false;
}
