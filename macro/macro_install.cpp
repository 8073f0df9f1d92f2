/*
 * Connects the macro stack, player and recorder to the journal and the key translation by filling
 * a link and a table of hooks. The small callbacks ask for the current context at each call, so
 * they follow pushes and pops and also answer when the stack is empty. The stack and the player
 * are bound first, because the registered functions work on that bound state.
 */
#include "macro/macro_install.hpp"

#include "macro/macro_stack.hpp"
#include "macro/player.hpp"
#include "macro/recorder.hpp"
#include "report/report_area.hpp"
#include "screen/input_hooks.hpp"
#include "ui/journal.hpp"
#include "ui/message_line.hpp"

namespace {

int current_mode() {
  const MacroContext* c = macro_current();
  return c != nullptr ? c->mode : 0;
}

// Ctrl+Q: the current context goes, whatever its mode; a paused macro goes
// on at the line it was paused before.
void resume_key() {
  // Read before macro_resume, which pops the paused context and with it this mode.
  const bool paused = current_mode() == kMacroPaused;
  macro_resume();
  if (paused && current_mode() == kMacroExecuting) message_clear();
}

void home_end_done(const char* word) {
  journal_write(word[0] == 'H' ? JournalKind::Home : JournalKind::End);
  macro_reference_to_cursor();
}

}  // namespace

void macro_install(const MacroWorld& world) {
  macro_stack_bind(&world.report->reference, &world.report->file.encoding_choice.page);
  player_bind(world);

  MacroLink link;
  link.mode = current_mode;
  link.set_mode = [](int mode) {
    if (MacroContext* c = macro_current()) c->mode = mode;
  };
  link.name = [] {
    const MacroContext* c = macro_current();
    return c != nullptr ? c->word(0) : std::string_view();
  };
  link.line_number = [] {
    const MacroContext* c = macro_current();
    return c != nullptr ? c->line_number : 0;
  };
  link.cancel_all = macro_cancel_all;
  link.record = recorder_journal_line;
  link.relative = macro_relative;
  macro_link_install(link);

  InputHooks& hooks = input_hooks();
  hooks.macro_executing = [] { return current_mode() == kMacroExecuting ? 1 : 0; };
  hooks.macro_next_key = macro_next_key;
  hooks.home_end_done = home_end_done;
  hooks.macro_resume = resume_key;
  hooks.macro_record = macro_record;
  hooks.macro_execute = [] { macro_execute_prompt(); };
  // The conditional binds looser than ||, so either condition gives 4: input that ends while a
  // macro is still executing or paused counts as a failure too.
  hooks.input_end_status = [] { return macro_failed() || macro_job_running() ? 4 : 3; };
}

void macro_reset() {
  while (macro_current() != nullptr) macro_pop();
  player_reset();
  macro_file_limit_for_test(-1);
}
