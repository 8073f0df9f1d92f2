#pragma once
// What the Cut and Fix commands keep between key presses: a MOVE or COPY
// waiting for its target, TRANSPOSE, a DIVIDE waiting for its position and
// EDIT. The program owns one PasteOps (app/app.hpp), bound to the Paste
// Area; the commands (ops/move_copy.hpp, ops/insert_delete.hpp,
// ops/merge_divide.hpp, ops/cell_edit.hpp) take it by reference.
//
// The states and the keys that show them:
//
//   idle --Mov/Cpy with a pick--> pending (key pressed, target outline
//        shown, target hook, end action on the Esc stack)
//   pending --Trn--> pending and transposed (Trn pressed, its end action)
//   pending --Mov/Cpy again--> executed: idle, the pick is the target
//   pending --Esc, a Cut pick key, Ins, Del--> idle, nothing changed
//   idle --Div with a pick--> dividing (Div pressed, divide hook, end action)
//   dividing --a select in the pick / Div / Esc / a Fix pick key--> idle
//   idle --Edt with a pick, backup written--> editing (Edt pressed, edit
//        hook, undo action on the Esc stack, the pick fixed)
//   editing --Edt--> idle, changes kept; --Esc, yes--> idle, cells restored
//
// While a MOVE or COPY is pending and while editing, the pick cannot be
// stretched (pick_extend is taken away and given back afterwards).

#include <cstdint>

class PasteArea;
struct Areas;

enum class PendingMove : uint8_t { None, Move, Copy };

struct PasteOps {
  explicit PasteOps(PasteArea& area) : area(area) {}
  PasteOps(const PasteOps&) = delete;
  PasteOps& operator=(const PasteOps&) = delete;

  PasteArea& area;

  // MOVE and COPY: the target is the area's outline.
  PendingMove pending = PendingMove::None;
  bool transposed = false;  // TRANSPOSE is on: the outline has the transposed size
  int seen_column = -1;     // the cell the target hook saw last (-1: none)
  int seen_row = -1;
  bool stretching = false;  // pick_extend was installed when the command began

  // EDIT.
  int edited_column = -1;  // the cell under the cursor at the previous event
  int edited_row = -1;
  bool memory_full = false;  // a working copy could not be made
};

// Registers the pending states with the pick keys (Areas::pending): a Cut
// pick key ends a pending MOVE or COPY, a Fix pick key a pending DIVIDE, and
// the Fix pick keys are refused while editing.
void paste_ops_install(PasteOps& ops, Areas& areas);
