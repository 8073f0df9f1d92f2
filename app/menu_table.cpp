/*
 * Defines the keys of the seven menus and the handlers behind them. A key press reaches a row's
 * run function, which fetches the part of App its command works on and passes it down, so the
 * commands themselves never call app(). Five menus are constant tables; the In and Out menus are
 * computed from kFormatTable by format_menu. app_menu_table puts all seven together once and hands
 * out that one table.
 */
#include "app/menu_table.hpp"

#include "app/app.hpp"
#include "area/area_commands.hpp"
#include "area/pick.hpp"
#include "formats/format_table.hpp"
#include "formats/input_dialog.hpp"
#include "formats/output_dialog.hpp"
#include "ops/cell_edit.hpp"
#include "ops/convert_commands.hpp"
#include "ops/insert_delete.hpp"
#include "ops/merge_divide.hpp"
#include "ops/move_copy.hpp"
#include "paste/paste_transfer.hpp"
#include "report/help_viewer.hpp"
#include "report/report_area.hpp"
#include "ui/shell.hpp"

namespace {

// ---- the handlers: each runs its command on the program's state ----

void run_pst(Window*, WindowItem*) { paste_from_report(app().paste); }
void run_fnd(Window*, WindowItem*) { find_command(app().report); }
void run_pag(Window*, WindowItem*) { page_command(app().report); }
void run_rpt(Window*, WindowItem*) { switch_to_report(app().areas); }
// Serves all sixteen pick keys, four in each of the Report, Paste, Cut and Fix menus; the item
// passed on tells pick_key_action which one was pressed.
void run_pick(Window* window, WindowItem* item) { pick_key_action(app().areas, window, item); }
// The Fix menu's commands are refused while EDIT is on.
void run_num(Window*, WindowItem*) {
  // Num and Txt are given the PasteArea and not app().ops, where the pending Cut and Fix states
  // are kept, so the EDIT test is made here before the call. When edit_refused returns true the
  // key press ends here.
  if (!edit_refused()) number_command(app().paste);
}
void run_txt(Window*, WindowItem*) {
  if (!edit_refused()) text_command(app().paste);
}
// This handler and the ones down to run_edt pass the same PasteOps, so a state that one key leaves
// pending is there for the next key, whichever of the two menus it comes from.
void run_mov(Window*, WindowItem*) { move_key(app().ops); }
void run_cpy(Window*, WindowItem*) { copy_key(app().ops); }
void run_trn(Window*, WindowItem*) { transpose_key(app().ops); }
void run_ins(Window*, WindowItem*) { insert_command(app().ops); }
void run_del(Window*, WindowItem*) { delete_command(app().ops); }
void run_mrg(Window*, WindowItem*) { merge_command(app().ops); }
void run_div(Window*, WindowItem*) { divide_key(app().ops); }
void run_edt(Window*, WindowItem*) { edit_key(app().ops); }
// The In and Out keys of a format: the key's number names the format.
void run_input(Window* window, WindowItem* item) { input_key_action(app().picker, window, item); }
void run_output(Window*, WindowItem* item) {
  // The row lookup always has a format to find: format_menu gives run_output just to keys that
  // have both a format and a writer.
  output_region(app().paste, format_of_key(item->key).code);
}
// Hlp in every menu; the Help menu's F1 to F9 (links) and F10 (Prv).
void run_hlp(Window* window, WindowItem* item) { (void)help_enter(app().help, window, item); }
// F1 to F9 and Prv share this handler; help_follow gets the item to tell them apart.
void run_help_key(Window* window, WindowItem* item) { help_follow(app().help, window, item); }

// ---- keys shared by several menus ----

constexpr KeyRow pick_key(ItemId id, PickKind kind, const char* help) {
  // Indexed by the PickKind value, so the order Col, Row, Cel, All must match the enumeration.
  // Each label is seven characters wide, like the other fixed labels in these menus.
  constexpr const char* kLabels[] = {"Col:2  ", "Row:4  ", "Cel:6  ", "All:8  "};
  // The kind also gives the key: Col is 0 and lands on F2, Row is 1 and lands on F4, Cel is 2 on
  // F6, All is 3 on F8. These are the digits in the labels, so a change to one needs the other. In
  // the constant tables a kind outside 0 to 3 would not compile.
  const int k = static_cast<int>(kind);
  return {.id = id,
          .label = kLabels[k],
          .help = help,
          .key = static_cast<int16_t>(kKeyF2 + 2 * k),
          .kind = KeyKind::Raw,
          .run = run_pick};
}

constexpr KeyRow help_key(ItemId id) {
  // Just the id differs between menus: each window has its own Hlp item, while label, key and
  // handler are the same everywhere.
  return {.id = id,
          .label = "Hlp:10 ",
          .help = "Help: Display Help information",
          .key = kKeyF10,
          .kind = KeyKind::Help,
          .run = run_hlp};
}

// The In and Out menus come from the format table: a format's key where its
// row puts it, blank keys elsewhere, Hlp on F10. Out keys of formats without
// a writer only flash. (Built when the table is first asked for: GCC's
// UBSan builds refuse comparing function pointers in constant expressions.)
MenuKeys format_menu(ItemId first, bool output) {
  // One label for each of F1 to F9; the loop below indexes them by k, so they must cover every key
  // before the last.
  constexpr const char* kBlankLabels[] = {"   :1  ", "   :2  ", "   :3  ", "   :4  ", "   :5  ",
                                          "   :6  ", "   :7  ", "   :8  ", "   :9  "};
  MenuKeys keys{};
  // Stops one short of kMenuKeys, because the last place is kept for Hlp. With ten keys k runs
  // from 0 to 8.
  for (int k = 0; k + 1 < kMenuKeys; ++k) {
    // The place in the menu, the id and the key code all count from 0 with k, while the format
    // table counts menu keys from 1. For the In menu, k = 2 gives InputFlt + 2, the key F3 and a
    // lookup of menu key 3. The ids of a menu must therefore be consecutive.
    const ItemId id = static_cast<ItemId>(static_cast<int>(first) + k);
    const int16_t key = static_cast<int16_t>(kKeyF1 + k);
    const int f = format_at_menu_key(k + 1);
    // A negative result means no format claims this key. The place is still filled with an id and
    // a key code, so the menu has no holes, but the row gets no run function.
    if (f < 0) {
      keys[k] = {
          .id = id, .label = kBlankLabels[k], .help = "", .key = key, .kind = KeyKind::Blank};
      continue;
    }
    const FormatRow& row = kFormatTable[f];
    if (output) {
      // The label and help are shown even when the format has no writer; a null run is what marks
      // the key as having no command.
      keys[k] = {.id = id,
                 .label = row.label,
                 .help = row.output_help,
                 .key = key,
                 .kind = KeyKind::Command,
                 .run = row.writer != nullptr ? run_output : nullptr};
    } else {
      // No test is needed here as for the writer: each format in the table gets run_input. The
      // kind is Raw, where the Out keys are Command.
      keys[k] = {.id = id,
                 .label = row.label,
                 .help = row.input_help,
                 .key = key,
                 .kind = KeyKind::Raw,
                 .run = run_input};
    }
  }
  // Hlp takes the last id of the menu, first + 9 with ten keys, which continues the numbering of
  // the loop.
  keys[kMenuKeys - 1] = help_key(static_cast<ItemId>(static_cast<int>(first) + kMenuKeys - 1));
  return keys;
}

// ---- the menus, F1 to F10; commands still to be built have no run ----

constexpr MenuKeys kReportMenu = {{
    {.id = ItemId::ReportPst,
     .label = "Pst:1  ",
     .help = "Paste: Go to the Paste Area",
     .key = kKeyF1,
     .kind = KeyKind::Command,
     .run = run_pst},
    pick_key(ItemId::ReportCol, PickKind::Col, "Column: Pick a column"),
    {.id = ItemId::ReportIn,
     .label = "In :3  ",
     .help = "Input: Flat, WKS, DIF, CSV, SYLK, FXL, DBF",
     .key = kKeyF3,
     .kind = KeyKind::Submenu,
     .submenu = WindowId::InputMenu,
     .word = JournalKind::In},
    pick_key(ItemId::ReportRow, PickKind::Row, "Row: Pick a row"),
    {.id = ItemId::ReportFnd,
     .label = "Fnd:5  ",
     .help = "Find: Search for a string in the Report File",
     .key = kKeyF5,
     .kind = KeyKind::Command,
     .run = run_fnd},
    pick_key(ItemId::ReportCel, PickKind::Cel, "Cell: Pick a \"cell\" (a single word or number)"),
    {.id = ItemId::ReportPag,
     .label = "Pag:7  ",
     .help = "Page: Display another page in the Report File",
     .key = kKeyF7,
     .kind = KeyKind::Command,
     .run = run_pag},
    pick_key(ItemId::ReportAll, PickKind::All, "All: Pick the entire page"),
    {.id = ItemId::ReportXit,
     .label = "Xit:9  ",
     .help = "Exit: Exit Trawlex and return to the shell",
     .key = kKeyF9,
     .kind = KeyKind::Command,
     .run = exit_command},
    help_key(ItemId::ReportHlp),
}};

// The rows stand in key order, F1 first. As in the Report, Cut and Fix menus, the picks are on F2,
// F4, F6 and F8 and Hlp is on F10, so a pick has the same key in all four and the commands take
// the odd keys. A Submenu row names the window to open and its journal word and has no run
// function.
constexpr MenuKeys kPasteMenu = {{
    {.id = ItemId::PasteRpt,
     .label = "Rpt:1  ",
     .help = "Report: Go to the Report Area",
     .key = kKeyF1,
     .kind = KeyKind::Command,
     .run = run_rpt},
    pick_key(ItemId::PasteCol, PickKind::Col, "Column: Pick a column"),
    {.id = ItemId::PasteOut,
     .label = "Out:3  ",
     .help = "Output: Flat, WKS, DIF, CSV, SYLK, FXL, DBF",
     .key = kKeyF3,
     .kind = KeyKind::Submenu,
     .submenu = WindowId::OutputMenu,
     .word = JournalKind::Out},
    pick_key(ItemId::PasteRow, PickKind::Row, "Row: Pick a row"),
    {.id = ItemId::PasteFix,
     .label = "Fix:5  ",
     .help = "Fix: Merge, Divide, Edit, Number, Text",
     .key = kKeyF5,
     .kind = KeyKind::Submenu,
     .submenu = WindowId::FixMenu,
     .word = JournalKind::Fix},
    pick_key(ItemId::PasteCel, PickKind::Cel, "Cell: Pick a cell"),
    {.id = ItemId::PasteCut,
     .label = "Cut:7  ",
     .help = "Cut: Move, Copy, Transpose, Insert, Delete",
     .key = kKeyF7,
     .kind = KeyKind::Submenu,
     .submenu = WindowId::CutMenu,
     .word = JournalKind::Cut},
    pick_key(ItemId::PasteAll, PickKind::All, "All: Pick the entire Paste Area"),
    {.id = ItemId::PasteXit,
     .label = "Xit:9  ",
     .help = "Exit: Exit Trawlex and return to the shell",
     .key = kKeyF9,
     .kind = KeyKind::Command,
     .run = exit_command},
    help_key(ItemId::PasteHlp),
}};

// Mov, Cpy and Trn are Raw: they keep their key pressed while their target
// is pending.
constexpr MenuKeys kCutMenu = {{
    {.id = ItemId::CutMov,
     .label = "Mov:1  ",
     .help = "Move: Move data",
     .key = kKeyF1,
     .kind = KeyKind::Raw,
     .run = run_mov},
    pick_key(ItemId::CutCol, PickKind::Col, "Column: Pick a column"),
    {.id = ItemId::CutCpy,
     .label = "Cpy:3  ",
     .help = "Copy: Copy data",
     .key = kKeyF3,
     .kind = KeyKind::Raw,
     .run = run_cpy},
    pick_key(ItemId::CutRow, PickKind::Row, "Row: Pick a row"),
    {.id = ItemId::CutTrn,
     .label = "Trn:5  ",
     .help = "Transpose: columns to rows or rows to columns",
     .key = kKeyF5,
     .kind = KeyKind::Raw,
     .run = run_trn},
    pick_key(ItemId::CutCel, PickKind::Cel, "Cell: Pick a cell"),
    {.id = ItemId::CutIns,
     .label = "Ins:7  ",
     .help = "Insert: Insert empty column or row",
     .key = kKeyF7,
     .kind = KeyKind::Command,
     .run = run_ins},
    pick_key(ItemId::CutAll, PickKind::All, "All: Pick entire Paste Area"),
    {.id = ItemId::CutDel,
     .label = "Del:9  ",
     .help = "Delete: Delete data",
     .key = kKeyF9,
     .kind = KeyKind::Command,
     .run = run_del},
    help_key(ItemId::CutHlp),
}};

// Div and Edt are Raw: they stay pressed while pending.
constexpr MenuKeys kFixMenu = {{
    {.id = ItemId::FixMrg,
     .label = "Mrg:1  ",
     .help = "Merge: Merge columns into one column",
     .key = kKeyF1,
     .kind = KeyKind::Command,
     .run = run_mrg},
    pick_key(ItemId::FixCol, PickKind::Col, "Column: Pick a column"),
    {.id = ItemId::FixDiv,
     .label = "Div:3  ",
     .help = "Divide: Divide a column into two columns",
     .key = kKeyF3,
     .kind = KeyKind::Raw,
     .run = run_div},
    pick_key(ItemId::FixRow, PickKind::Row, "Row: Pick a row"),
    {.id = ItemId::FixEdt,
     .label = "Edt:5  ",
     .help = "Edit: Edit data",
     .key = kKeyF5,
     .kind = KeyKind::Raw,
     .run = run_edt},
    pick_key(ItemId::FixCel, PickKind::Cel, "Cell: Pick a cell"),
    {.id = ItemId::FixNum,
     .label = "Num:7  ",
     .help = "Number: Convert data to numbers",
     .key = kKeyF7,
     .kind = KeyKind::Command,
     .run = run_num},
    pick_key(ItemId::FixAll, PickKind::All, "All: Pick entire Paste Area"),
    {.id = ItemId::FixTxt,
     .label = "Txt:9  ",
     .help = "Text: Convert data to text",
     .key = kKeyF9,
     .kind = KeyKind::Command,
     .run = run_txt},
    help_key(ItemId::FixHlp),
}};

// The Help menu: F1..F9 take their labels and texts from the help page
// shown (help_menu_set_key), F10 is Prv.
constexpr KeyRow help_link_key(ItemId id, int16_t key) {
  // The empty strings only hold the place until a page is shown. The handler is fixed now, so a
  // page changes what a key says and not what it runs.
  return {.id = id, .label = "", .help = "", .key = key, .kind = KeyKind::Raw, .run = run_help_key};
}

// This menu has no Hlp key: F10 is Prv and goes through run_help_key like the links, where F10 in
// the other six menus runs run_hlp. Its text does not depend on the page, so the row is written
// out in full.
constexpr MenuKeys kHelpMenu = {{
    help_link_key(ItemId::Help1, kKeyF1),
    help_link_key(ItemId::Help2, kKeyF2),
    help_link_key(ItemId::Help3, kKeyF3),
    help_link_key(ItemId::Help4, kKeyF4),
    help_link_key(ItemId::Help5, kKeyF5),
    help_link_key(ItemId::Help6, kKeyF6),
    help_link_key(ItemId::Help7, kKeyF7),
    help_link_key(ItemId::Help8, kKeyF8),
    help_link_key(ItemId::Help9, kKeyF9),
    {.id = ItemId::HelpPrv,
     .label = "Prv:10 ",
     .help = "Prv: Go to previous Help Page",
     .key = kKeyF10,
     .kind = KeyKind::Raw,
     .run = run_help_key},
}};

}  // namespace

// The table is built on the first call and lives until the program ends, so the reference stays
// valid across app_reset and a new app_init. The position of a menu ties it to its window:
// swapping two entries would give each window the other's keys.
const MenuTable& app_menu_table() {
  // In WindowId order.
  static const MenuTable table = {
      kReportMenu, format_menu(ItemId::InputFlt, false), kPasteMenu, kCutMenu,
      kFixMenu,    format_menu(ItemId::OutputFlt, true), kHelpMenu,
  };
  return table;
}
