#pragma once
// How the macro subsystem plugs into the layers below it: the macro link of
// the journal (ui/journal.hpp) and the macro members of the key
// translation's hooks (screen/input_hooks.hpp). app_init calls
// macro_install once the areas are installed; app_reset calls macro_reset.
//
//   journal lines        -> recorder_journal_line (macro/recorder.hpp)
//   key_read             -> macro_next_key while a macro executes
//   Ctrl+R, Ctrl+X       -> macro_record, macro_execute_prompt
//   Ctrl+Q               -> macro_resume (a paused macro goes on)
//   Home, End            -> their journal words and the reference
//   end of batch input   -> status 4 after a failed macro, else 3

#include "macro/replay.hpp"

// Binds the program's state and registers everything above. Requires: the
// key translation's other hooks are installed (input_hooks).
void macro_install(const MacroWorld& world);

// Ends every macro without a word and forgets the player's state and the
// test limit of the macro files.
void macro_reset();
