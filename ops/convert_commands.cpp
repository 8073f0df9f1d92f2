/*
 * Rewrites the picked cells as plain numbers or as quoted text, on the user's command. Each
 * command checks for a pick, asks its question, converts and then writes a journal line. Both
 * conversions go through convert_and_redraw, which traps a failure, brings column widths and
 * screen up to date, and raises the failure again. Because that leaves the command early, a failed
 * conversion is not journalled although some cells may have changed.
 */
#include "ops/convert_commands.hpp"

#include <algorithm>

#include "core/error_trap.hpp"
#include "ops/ops_internal.hpp"
#include "paste/paste_area.hpp"
#include "screen/keyboard.hpp"
#include "screen/screen.hpp"
#include "storage/near_heap.hpp"
#include "support/format.hpp"
#include "ui/journal.hpp"
#include "ui/message_line.hpp"

namespace {

using ops_internal::WorkBuffer;

// Lower-cased letter of a key, 0 for any other key.
int letter_of(int key) {
  // Capitals lie 32 below their small letters in ASCII: 'U' is 85 and 'u' 117.
  if (key >= 'A' && key <= 'Z') return key + 32;
  if (key >= 'a' && key <= 'z') return key;
  return 0;
}

// Runs a conversion of the pick under a trap; afterwards the picked columns
// are recounted and redrawn, also when the conversion failed (the cells done
// so far stay converted), and a failure goes on to the caller's trap.
template <class Fn>
void convert_and_redraw(PasteArea& area, Fn&& convert) {
  const PastePick pick = area.pick;
  const int rc = run_protected(std::forward<Fn>(convert));
  // The recount comes before the test of rc, since cells converted ahead of a failure may already
  // need another column width.
  const int changed = grid_recount(area.grid, pick.first_column, pick.last_column, false);
  if (rc != 0) {
    paste_draw_view(area);
    raise_error(rc);
  }
  // A changed width shifts the columns after it, so the whole view is drawn; otherwise the picked
  // cells are enough.
  if (changed != 0) {
    paste_draw_view(area);
  } else {
    paste_draw_cells(area, pick.first_column, pick.first_row, pick.last_column, pick.last_row);
  }
  message_clear();
}

// The pick's region less the reference cell, in journal order.
ops_internal::JournalRegion journal_region(const PasteArea& area) {
  return ops_internal::journal_region(area.reference, ops_internal::pick_block(area.pick));
}

// Columns 2 to 4 and rows 10 to 19 give 3 * 10 = 30. A reversed range counts as 0, not as a
// negative total.
long picked_cells(const PastePick& p) {
  return static_cast<long>(std::max(p.last_column - p.first_column + 1, 0)) *
         std::max(p.last_row - p.first_row + 1, 0);
}

}  // namespace

Notation notation_detect(PasteArea& area) {
  const PastePick p = area.pick;
  NotationVote vote;
  // The inner break leaves only the current column; the consistent() test here then stops the walk
  // over the others.
  for (int k = p.first_column; k <= p.last_column && vote.consistent(); ++k) {
    for (int r = p.first_row; r <= p.last_row; ++r) {
      const CellText cell = grid_read_cell(area.grid, k, r);
      // Empty cells cast no vote, so gaps in the pick cannot make it inconsistent.
      if (cell.empty()) continue;
      if (!vote.add(cell.view())) break;
    }
  }
  if (vote.consistent()) return vote.result();
  beep(1);
  // Keeps asking until U, E, M or Esc is pressed; any other key beeps and shows the question
  // again.
  for (;;) {
    message_show("Inconsistent format - U(S), E(uropean), M(etric): ");
    const int key = wait_key();
    if (key == kKeyEsc) return Notation::None;
    switch (letter_of(key)) {
      case 'u':
        return Notation::US;
      case 'e':
        return Notation::European;
      case 'm':
        return Notation::Metric;
      default:
        beep(1);
    }
  }
}

void convert_pick_to_numbers(PasteArea& area, Notation notation) {
  message_show("Converting to numbers...");
  const PastePick p = area.pick;
  Grid& grid = area.grid;
  convert_and_redraw(area, [&] {
    Progress progress = progress_start("%i%% converted", picked_cells(p));
    long done = 0;
    for (int k = p.first_column; k <= p.last_column; ++k) {
      const int w = grid_column(grid, k).width;
      // The buffers are made anew for each column because their size is that column's width, which
      // is also the limit for the result.
      WorkBuffer number(w);
      WorkBuffer text(w);
      for (int r = p.first_row; r <= p.last_row; ++r) {
        const CellText cell = grid_read_cell(grid, k, r);
        int n = number_recognise(cell.view(), number.get(), w, notation).length;
        // Text that is not a number in this notation is tried again for its digits alone. If that
        // finds none either, n stays 0 and the cell becomes 0, as an empty one does.
        if (n == 0) n = digits_only(cell.view(), number.get(), w, notation);
        const int length = n > 0 ? fmt_print(text.get(), w, "%+ nb", w,
                                             std::string_view(number.get(), static_cast<size_t>(n)))
                                 : fmt_print(text.get(), w, "%nx0", w - 1);
        grid_write_cell(grid, k, r, std::string_view(text.get(), static_cast<size_t>(length)));
        progress_update(progress, ++done);
      }
    }
  });
}

void convert_pick_to_text(PasteArea& area) {
  message_show("Converting to text...");
  const PastePick p = area.pick;
  Grid& grid = area.grid;
  convert_and_redraw(area, [&] {
    Progress progress = progress_start("%i%% converted", picked_cells(p));
    // Room for the longest cell text plus the two quotes.
    WorkBuffer text(kCellTextMax + 2);
    long done = 0;
    for (int k = p.first_column; k <= p.last_column; ++k) {
      for (int r = p.first_row; r <= p.last_row; ++r) {
        // Counted before the test below, so cells skipped as already quoted still move the
        // percentage on.
        ++done;
        const CellText cell = grid_read_cell(grid, k, r);
        const std::string_view t = cell.view();
        if (!t.empty() && t.front() == '"' && t.back() == '"') continue;
        // An empty cell is not skipped: it becomes a pair of quotes with nothing between them.
        const int n = fmt_print(text.get(), kCellTextMax + 2, "\"%b\"", t);
        grid_write_cell(grid, k, r, std::string_view(text.get(), static_cast<size_t>(n)));
        progress_update(progress, done);
      }
    }
  });
}

void number_command(PasteArea& area) {
  if (!area.pick.exists()) {
    message_alert("Conversion to NUMBERS needs a picked region");
    return;
  }
  Notation notation = Notation::None;
  // None doubles as "not chosen yet": an unknown key leaves it so, and the question is asked
  // again.
  while (notation == Notation::None) {
    message_show("Convert (U)S,(E)uropean,(M)etric,(A)uto NUMBERS: ");
    const int key = wait_key();
    if (key == kKeyEsc) {
      message_clear();
      return;
    }
    switch (letter_of(key)) {
      case 'u':
        notation = Notation::US;
        break;
      case 'e':
        notation = Notation::European;
        break;
      case 'm':
        notation = Notation::Metric;
        break;
      case 'a':
        notation = notation_detect(area);
        // Here None means that the user pressed Esc at the question about inconsistent cells, so
        // the whole command is dropped with nothing converted.
        if (notation == Notation::None) {
          message_clear();
          return;
        }
        break;
      default:
        beep(1);
    }
  }
  convert_pick_to_numbers(area, notation);
  const ops_internal::JournalRegion j = journal_region(area);
  // The notation written is the one actually used, so after A(uto) the line holds the detected or
  // chosen letter and not the A.
  journal_write(JournalKind::Num, notation_letter(notation), j.c1, j.r1, j.c2, j.r2);
}

void text_command(PasteArea& area) {
  if (!area.pick.exists()) {
    message_alert("Conversion to TEXT needs a picked region");
    message_clear();
    return;
  }
  message_show("Convert the picked cell(s) to TEXT? (Y/N) ");
  // Any answer that counts as no leaves before the first cell is touched and before anything is
  // journalled.
  if (prompt_yes_no() == 0) {
    message_clear();
    return;
  }
  convert_pick_to_text(area);
  const ops_internal::JournalRegion j = journal_region(area);
  journal_write(JournalKind::Txt, j.c1, j.r1, j.c2, j.r2);
}
