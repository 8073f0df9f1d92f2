// The Cut and Fix commands' work on the grid against a plain model: random
// sequences of move, copy, transpose, insert, delete, merge and divide on
// random grids, each applied to the grid and to the model, which does the
// same by the rules the commands follow, written here on a vector of
// columns of strings. After every step the cells, the widths and the extent
// agree and the grid's checker passes. Fixed seeds.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ops/grid_transfer.hpp"
#include "ops/insert_delete.hpp"
#include "ops/merge_divide.hpp"
#include "ops/move_copy.hpp"
#include "storage/near_heap.hpp"
#include "storage/vmem.hpp"
#include "tests/ops/ops_fixture.hpp"

namespace {

constexpr int kColumns = kGridColumns;
constexpr int kRows = kGridRows;

// The Paste Area as the user sees it: columns of texts, each as long as its
// last used row, and the widths.
struct Model {
  // No column may end in an empty string, since rows() is just the vector's length. Code that
  // changes a column without set() has to trim it itself, or choose a change that leaves the last
  // text in place.
  std::vector<std::vector<std::string>> column = std::vector<std::vector<std::string>>(kColumns);
  std::vector<int> width = std::vector<int>(kColumns, 9);

  // The stored form of a text: trailing blanks go, then at most 2012 bytes.
  static std::string stored(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // The blanks go before the cut, so blanks at the end don't count towards the 2012 bytes.
    if (s.size() > 2012) s.resize(2012);
    return s;
  }
  // A row past the column's end reads as empty, so callers may scan a block or all used rows
  // without checking each column's length. The column index is not checked.
  std::string get(int k, int r) const {
    const auto& c = column[k];
    return r < static_cast<int>(c.size()) ? c[r] : std::string();
  }
  void set(int k, int r, const std::string& text) {
    const std::string s = stored(text);
    auto& c = column[k];
    if (s.empty()) {
      // A row past the end is already empty, so nothing is stored for it. Clearing the last text
      // also drops the empty ones above it: {"a", "", "c"} with row 2 cleared becomes {"a"}, and
      // rows() falls from 3 to 1.
      if (r < static_cast<int>(c.size())) c[r].clear();
      while (!c.empty() && c.back().empty()) c.pop_back();
      return;
    }
    if (r >= static_cast<int>(c.size())) c.resize(r + 1);
    c[r] = s;
  }
  int rows(int k) const { return static_cast<int>(column[k].size()); }

  // Empty columns between used ones count: text in columns 0 and 4 alone gives 5.
  int used_columns() const {
    int last = kColumns - 1;
    while (last >= 0 && rows(last) == 0) --last;
    return last + 1;
  }
  int used_rows() const {
    int most = 0;
    for (int k = 0; k < kColumns; ++k) most = std::max(most, rows(k));
    return most;
  }
  // Each column but the last takes one position more than its width. Widths 9, 9 and 2 give 10 +
  // 10 + 2 = 22.
  int used_width() const {
    const int n = used_columns();
    int start = 0;
    for (int k = 0; k + 1 < n; ++k) start += width[k] + 1;
    return n == 0 ? 0 : start + width[n - 1];
  }
  // An empty column has width 9.
  void settle() {
    // Runs at the end of the commands that can empty a column or give an empty one a width.
    // expect_same compares the width of unused columns too, so a leftover width would show as a
    // difference.
    for (int k = 0; k < kColumns; ++k) {
      if (rows(k) == 0) width[k] = 9;
    }
  }

  // Columns and rows opened and closed: the columns beyond are empty.
  void open_columns(int at, int n) {
    // The resize drops whatever was pushed past the last column, so callers first check that the
    // used columns and the new ones fit together.
    column.insert(column.begin() + at, n, {});
    column.resize(kColumns);
    width.insert(width.begin() + at, n, 9);
    width.resize(kColumns);
  }
  void close_columns(int first, int last) {
    // Both ends are included, hence the + 1. The resizes then refill the right edge with empty
    // columns of width 9.
    column.erase(column.begin() + first, column.begin() + last + 1);
    column.resize(kColumns);
    width.erase(width.begin() + first, width.begin() + last + 1);
    width.resize(kColumns, 9);
  }

  // ---- the commands ----

  void transfer(const CellBlock& s, int tc, int tr, bool move, bool transposed) {
    // The whole source is read before anything is written, because the target may overlap it.
    // Copying a1, a2, a3 one row down must give a1, a1, a2, a3; without the snapshot a1 would be
    // repeated all the way down.
    std::vector<std::vector<std::string>> snapshot(s.columns(), std::vector<std::string>(s.rows()));
    for (int i = 0; i < s.columns(); ++i) {
      for (int j = 0; j < s.rows(); ++j) snapshot[i][j] = get(s.first_column + i, s.first_row + j);
    }
    // A transposed block is as many columns wide as the source has rows: 2 columns by 5 rows lands
    // on 5 columns.
    const int tw = transposed ? s.rows() : s.columns();
    int widest = 0;
    for (int k = s.first_column; k <= s.last_column; ++k) {
      if (rows(k) > 0) widest = std::max(widest, width[k]);
    }
    // Must come before a move empties its source, or a source column that is also a target would
    // look empty and lose its own width.
    for (int t = tc; t < tc + tw; ++t) {
      // With overlap this can read a width set earlier in the loop. That column was empty, so its
      // target receives only empty texts, and a target that was empty too goes back to 9 in
      // settle().
      if (rows(t) == 0)
        width[t] = transposed ? (widest > 0 ? widest : 9) : width[s.first_column + t - tc];
    }
    // The source is emptied before the target is written, so where the two overlap the moved texts
    // win.
    if (move) {
      for (int i = 0; i < s.columns(); ++i) {
        for (int j = 0; j < s.rows(); ++j) set(s.first_column + i, s.first_row + j, "");
      }
    }
    // Empty source cells are written as well, and clear the target cells they land on.
    for (int i = 0; i < s.columns(); ++i) {
      for (int j = 0; j < s.rows(); ++j) {
        if (transposed) {
          set(tc + j, tr + i, snapshot[i][j]);
        } else {
          set(tc + i, tr + j, snapshot[i][j]);
        }
      }
    }
    settle();
  }

  bool insert_columns(int first, int last) {
    const int n = last - first + 1;
    // The limit counts used columns wherever the insertion starts, even beyond the last of them.
    // With kColumns - 1 in use, one more fits and two are refused.
    if (used_columns() + n > kColumns) return false;
    open_columns(first, n);
    settle();
    return true;
  }

  bool insert_rows(int first, int last) {
    const int n = last - first + 1;
    if (used_rows() + n > kRows) return false;
    for (auto& c : column) {
      // Columns that end above the insertion stay as they are; opening rows there would leave
      // empty strings at their end. In the others the last text moves down and stays last.
      if (static_cast<int>(c.size()) > first) c.insert(c.begin() + first, n, std::string());
    }
    settle();
    return true;
  }

  void erase(const CellBlock& b) {
    for (int k = b.first_column; k <= std::min(b.last_column, kColumns - 1); ++k) {
      // rows(k) is read again on each turn because set() may shorten the column. With five texts
      // and rows 3 to 9 erased, clearing row 4 cuts the length to 3 and the loop ends.
      for (int r = b.first_row; r <= b.last_row && r < rows(k); ++r) set(k, r, "");
    }
  }

  // Both extents are taken before any change. A pick over everything resets the model. Whole
  // columns, or whole rows, close up only if used ones follow them; otherwise the block is just
  // emptied. With three used rows, a full pick of row 1 closes the gap, while one of row 2 empties
  // it.
  void remove(const CellBlock& p) {
    const int columns = used_columns();
    const int rows_used = used_rows();
    const bool all_rows = p.first_row == 0 && p.last_row >= rows_used - 1;
    const bool all_columns = p.first_column == 0 && p.last_column >= columns - 1;
    if (all_rows && all_columns) {
      *this = Model();
      return;
    }
    if (all_rows && p.last_column < columns - 1 && rows_used > 0) {
      close_columns(p.first_column, p.last_column);
    } else if (all_columns && p.last_row < rows_used - 1 && columns > 0) {
      for (auto& c : column) {
        if (static_cast<int>(c.size()) > p.first_row) {
          // The end is capped at the column's length, as a short column may stop inside the pick.
          // Trimming follows because the cut can expose an empty cell: {"a", "", "c"} without row
          // 2 must become {"a"}.
          c.erase(c.begin() + p.first_row,
                  c.begin() + std::min<int>(p.last_row + 1, static_cast<int>(c.size())));
        }
        while (!c.empty() && c.back().empty()) c.pop_back();
      }
    } else {
      erase(p);
    }
    settle();
  }

  bool merge(int first, int last) {
    const int columns = used_columns();
    const int rows_used = used_rows();
    std::vector<int> slot(kColumns, 0);
    int total = 0;
    for (int k = first; k <= last; ++k) {
      // A column's slot is its longest text, not its width. Texts a1 and b1 in two columns 9 wide
      // make a merged column 4 wide.
      for (int r = 0; r < rows(k); ++r) slot[k] = std::max<int>(slot[k], get(k, r).size());
      total += slot[k];
      // Refusal comes before the first write, so the model is unchanged. The limit also keeps
      // merged texts below the 2012 bytes at which stored() cuts.
      if (total > 2000) return false;
    }
    for (int r = 0; r < rows_used; ++r) {
      std::string text;
      for (int k = first; k <= last; ++k) {
        std::string part = get(k, r);
        // Padding to the slot makes each part start at the same position in every row, even after
        // a short or empty cell. set() drops the blanks left at the end.
        part.resize(slot[k], ' ');
        text += part;
      }
      set(first, r, text);
      for (int k = first + 1; k <= last; ++k) set(k, r, "");
    }
    width[first] = total > 0 ? total : 9;
    // The columns merged away are already empty. They are closed only if used columns lie to their
    // right.
    if (last < columns - 1 && rows_used > 0) close_columns(first + 1, last);
    settle();
    return true;
  }

  bool divide(int k, int d) {
    // The new column pushes the rest right, so the grid's last column must be empty, and it can't
    // be divided itself, having no neighbour to take the right part.
    if (used_columns() >= kColumns || k >= kColumns - 1) return false;
    const int rows_used = used_rows();
    const int w = width[k];
    open_columns(k + 1, 1);
    for (int r = 0; r < rows_used; ++r) {
      const std::string s = get(k, r);
      // A text no longer than d stays whole on the left. At d = 1, "a1" becomes "a" and "1"; at d
      // = 0 every text moves right.
      if (static_cast<int>(s.size()) <= d) continue;
      set(k + 1, r, s.substr(d));
      set(k, r, s.substr(0, d));
    }
    // Width 9 divided at 4 gives 4 and 5. A side left without text gets 9 from settle(), whatever
    // is set here.
    width[k] = d > 0 ? d : 9;
    width[k + 1] = w > d ? w - d : 9;
    settle();
    return true;
  }
};

// Ties the grid to the model: load() copies a model into an empty grid, and expect_same() compares
// the two after each step. Its assertions return only from the helper, so a caller that loops has
// to test HasFatalFailure().
class CutModel : public OpsTest {
 protected:
  // The grid agrees with the model, or the first difference is reported.
  void expect_same(const Model& m, const std::string& step) {
    const char* broken = grid_check(grid());
    ASSERT_EQ(broken, nullptr) << step << ": " << broken;
    // Goes over every column of the grid, not only the used ones, so a stray width or row count
    // beyond the data is found.
    for (int k = 0; k < kColumns; ++k) {
      const GridColumn c = grid_column(grid(), k);
      ASSERT_EQ(c.rows, m.rows(k)) << step << ": rows of column " << k;
      ASSERT_EQ(c.width, m.width[k]) << step << ": width of column " << k;
    }
    const GridExtent& e = grid_extent(grid());
    ASSERT_EQ(e.columns, m.used_columns()) << step;
    ASSERT_EQ(e.rows, m.used_rows()) << step;
    ASSERT_EQ(e.width, m.used_width()) << step;
    for (int k = 0; k < e.columns; ++k) {
      for (int r = 0; r < m.rows(k); ++r) {
        const std::string want = m.get(k, r);
        const std::string got = cell(k, r);
        ASSERT_EQ(got.size(), want.size()) << step << ": cell " << k << "," << r;
        ASSERT_EQ(got, want) << step << ": cell " << k << "," << r;
      }
    }
  }

  // Writes the model's cells and widths into the empty grid.
  void load(const Model& m) {
    for (int k = 0; k < kColumns; ++k) {
      for (int r = 0; r < m.rows(k); ++r) {
        if (!m.get(k, r).empty()) put(k, r, m.get(k, r));
      }
      // Start and row count are read after the texts are put and handed back as they are, so only
      // the width changes.
      const GridColumn c = grid_column(grid(), k);
      grid_set_column(grid(), k, c.start, m.width[k], c.rows);
    }
    recount();
  }
};

// All choices come from one seeded generator, so a draw added or removed anywhere changes
// everything that follows it for that seed.
struct Rng {
  explicit Rng(unsigned seed) : gen(seed) {}
  std::mt19937 gen;
  int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
  bool chance(int percent) { return in(1, 100) <= percent; }
};

std::string random_text(Rng& rng) {
  const int length = rng.chance(4) ? 2012 : rng.in(1, 12);
  std::string s;
  for (int i = 0; i < length; ++i) {
    // The last character is never a blank, so stored() keeps the text at the length drawn.
    s += rng.chance(15) && i + 1 < length ? ' ' : static_cast<char>(rng.in('A', 'z'));
  }
  return s;
}

// A dense corner of up to 10 x 20 cells, some empty, and now and then a cell
// in the grid's last column or row.
Model random_grid(Rng& rng) {
  Model m;
  const int columns = rng.in(2, 10);
  const int rows = rng.in(2, 20);
  for (int k = 0; k < columns; ++k) {
    for (int r = 0; r < rows; ++r) {
      if (rng.chance(65)) m.set(k, r, random_text(rng));
    }
  }
  // Text in the last column makes column inserts and divides refuse, and text in the last row does
  // the same for row inserts.
  if (rng.chance(30)) m.set(kColumns - 1, rng.in(0, rows), random_text(rng));
  if (rng.chance(30)) m.set(rng.in(0, columns), kRows - 1, random_text(rng));
  // Widths are drawn without regard to the texts, so a text may be longer than its column is wide.
  for (int k = 0; k < kColumns; ++k) m.width[k] = m.rows(k) > 0 ? rng.in(1, 20) : 9;
  return m;
}

// A block near the data, or now and then against the grid's last column or
// row.
CellBlock random_block(Rng& rng, const Model& m) {
  const int w = rng.in(1, 5);
  const int h = rng.in(1, 7);
  // The block may start just past the data. The cap of 12 matters when the last column is in use:
  // used_columns() is then kColumns, and most blocks would fall in the empty middle.
  int c = rng.in(0, std::min(m.used_columns() + 1, 12));
  int r = rng.in(0, std::min(m.used_rows() + 1, 22));
  if (rng.chance(10)) c = kColumns - w;
  if (rng.chance(10)) r = kRows - h;
  c = std::min(c, kColumns - w);
  r = std::min(r, kRows - h);
  return {c, r, c + w - 1, r + h - 1};
}

TEST_F(CutModel, RandomSequencesAgreeWithTheModel) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    ASSERT_TRUE(grid_clear_all(grid()));
    Rng rng(seed);
    Model m = random_grid(rng);
    load(m);
    expect_same(m, "seed " + std::to_string(seed) + " loaded");
    // A fatal failure in expect_same stops the steps, as grid and model no longer start from the
    // same state.
    for (int step = 0; step < 60 && !HasFatalFailure(); ++step) {
      std::ostringstream name;
      name << "seed " << seed << " step " << step << ": ";
      if (m.used_columns() == 0) {
        // Deleted whole: a new grid.
        m = random_grid(rng);
        load(m);
      }
      // Counted after any reload, so the check below covers the command alone.
      const long blocks = mem_blocks_in_use();
      bool model_did = true;
      GridChange change = GridChange::Done;
      int rc = 0;
      // Three draws in eight move or copy and two divide; insert, delete and merge get one each.
      switch (rng.in(0, 7)) {
        case 0:
        case 1:
        case 2: {  // move or copy, transposed or not
          const CellBlock s = random_block(rng, m);
          const bool move = rng.chance(50);
          const bool transposed = rng.chance(40);
          const int tw = transposed ? s.rows() : s.columns();
          const int th = transposed ? s.columns() : s.rows();
          int tc, tr;
          const int how = rng.in(0, 9);
          if (how < 6) {
            // Overlapping the source, in any of the eight directions.
            int dx = 0, dy = 0;
            while (dx == 0 && dy == 0) {
              // The shift stays below the block's size, so a block 3 columns wide moves by at most
              // 2. For a size of 1 the max keeps the range valid, and the target may then lie
              // beside the source.
              dx = rng.in(-1, 1) * rng.in(1, std::max(1, s.columns() - 1));
              dy = rng.in(-1, 1) * rng.in(1, std::max(1, s.rows() - 1));
            }
            tc = s.first_column + dx;
            tr = s.first_row + dy;
          } else if (how == 6) {
            tc = s.first_column;  // in place
            tr = s.first_row;
          } else if (how == 7) {
            tc = kColumns - tw;  // against the last column and row
            tr = kRows - th;
          } else {
            tc = rng.in(0, 15);
            tr = rng.in(0, 25);
          }
          // Keeps the whole target inside the grid, which is why a return of 1 is required below.
          tc = std::clamp(tc, 0, kColumns - tw);
          tr = std::clamp(tr, 0, kRows - th);
          name << (move ? "move " : "copy ") << (transposed ? "transposed " : "") << s.first_column
               << "," << s.first_row << ".." << s.last_column << "," << s.last_row << " to " << tc
               << "," << tr;
          const int mode =
              (move ? kTransferMove : kTransferCopy) | (transposed ? kTransferTranspose : 0);
          bool changed = false;
          ASSERT_EQ(run_protected([&] {
                      rc = move_copy_block(grid(), scratch_handle, s, tc, tr, mode, &changed);
                    }),
                    0)
              << name.str();
          ASSERT_EQ(rc, 1) << name.str();
          m.transfer(s, tc, tr, move, transposed);
          break;
        }
        case 3: {  // insert columns or rows
          const CellBlock b = random_block(rng, m);
          const bool rows = rng.chance(50);
          name << "insert " << (rows ? "rows " : "columns ")
               << (rows ? b.first_row : b.first_column) << ".."
               << (rows ? b.last_row : b.last_column);
          ASSERT_EQ(run_protected([&] {
                      change =
                          rows ? grid_insert_rows(grid(), scratch_handle, b.first_row, b.last_row)
                               : grid_insert_columns(grid(), scratch_handle, b.first_column,
                                                     b.last_column);
                    }),
                    0)
              << name.str();
          model_did = rows ? m.insert_rows(b.first_row, b.last_row)
                           : m.insert_columns(b.first_column, b.last_column);
          // Grid and model must both act or both refuse. After a refusal the comparison below the
          // switch shows that the grid was left unchanged.
          ASSERT_EQ(change == GridChange::Done, model_did) << name.str();
          break;
        }
        case 4: {  // delete a Col, Row, Cel or All pick, or a block
          CellBlock p = random_block(rng, m);
          const int columns = m.used_columns();
          const int rows = m.used_rows();
          switch (rng.in(0, 4)) {
            case 0:  // Col: every used row
              // The larger end is used, so the pick covers all used rows even when the block stops
              // above the last one.
              p = {p.first_column, 0, p.last_column, std::max(rows - 1, p.last_row)};
              break;
            case 1:  // Row: every used column
              p = {0, p.first_row, std::max(columns - 1, p.last_column), p.last_row};
              break;
            case 2:
              p = {0, 0, columns - 1, rows - 1};
              break;
            default:
              break;
          }
          name << "delete " << p.first_column << "," << p.first_row << ".." << p.last_column << ","
               << p.last_row;
          ASSERT_EQ(run_protected([&] { grid_delete_block(grid(), scratch_handle, p, 0, 0); }), 0)
              << name.str();
          m.remove(p);
          break;
        }
        case 5: {  // merge
          // The first column may lie just past the data, which tries a merge of empty columns with
          // a total of 0.
          const int first = rng.in(0, std::min(m.used_columns(), 10));
          const int last = std::min(first + rng.in(1, 3), kColumns - 1);
          name << "merge " << first << ".." << last;
          MergeResult result = MergeResult::Done;
          bool closed = false;
          ASSERT_EQ(run_protected([&] {
                      result = grid_merge_columns(grid(), scratch_handle, first, last, &closed);
                    }),
                    0)
              << name.str();
          model_did = m.merge(first, last);
          ASSERT_EQ(result == MergeResult::Done, model_did) << name.str();
          break;
        }
        default: {  // divide
          const int k = rng.chance(5) ? kColumns - 1 : rng.in(0, std::min(m.used_columns(), 10));
          // Both ends are drawn: 0 leaves the left part empty, and the full width gives the right
          // part only what runs past the column.
          const int d = rng.in(0, m.width[k]);
          name << "divide " << k << " at " << d;
          ASSERT_EQ(
              run_protected([&] { change = grid_divide_column(grid(), scratch_handle, k, d, k); }),
              0)
              << name.str();
          model_did = m.divide(k, d);
          ASSERT_EQ(change == GridChange::Done, model_did) << name.str();
          break;
        }
      }
      expect_same(m, name.str());
      EXPECT_EQ(mem_blocks_in_use(), blocks) << name.str() << ": a heap block was kept";
      EXPECT_EQ(vm_check(), "") << name.str();
    }
  }
}

}  // namespace
