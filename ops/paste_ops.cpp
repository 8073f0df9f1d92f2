/*
 * Fills the area's pending-state callbacks with captureless lambdas that get ops back through
 * context, so ops must outlive their use.
 */
#include "ops/paste_ops.hpp"

#include "area/area_cursor.hpp"
#include "ops/cell_edit.hpp"
#include "ops/merge_divide.hpp"
#include "ops/move_copy.hpp"

void paste_ops_install(PasteOps& ops, Areas& areas) {
  PendingStates& p = areas.pending;
  p.context = &ops;
  p.end_move_copy = [](void* context) { move_copy_end(*static_cast<PasteOps*>(context)); };
  p.end_target = p.end_move_copy;
  p.end_divide = [](void* context) { divide_end(*static_cast<PasteOps*>(context)); };
  p.edit_active = [](void*) { return edit_active(); };
}
