/*
 * Registers the upper layers' routines with the lower ones: the format readers, both areas, the
 * top line, the goto prompt and the menu keys. app_install is the one entry; the small adapters
 * before it give commands without arguments the signature of a menu handler. The In and Out keys
 * are derived from kFormatTable, so a format's row decides which keys are connected.
 */
#include "app/install.hpp"

#include "area/area_commands.hpp"
#include "area/pick.hpp"
#include "area/ruler.hpp"
#include "formats/format_table.hpp"
#include "formats/input_dialog.hpp"
#include "formats/output_dialog.hpp"
#include "ops/convert_commands.hpp"
#include "paste/paste_commands.hpp"
#include "paste/paste_transfer.hpp"
#include "report/report_commands.hpp"
#include "report/report_file.hpp"
#include "screen/input_hooks.hpp"
#include "screen/keyboard.hpp"
#include "ui/menus.hpp"
#include "ui/ui_install.hpp"
#include "ui/window.hpp"

namespace {

void pst_action(Window*, WindowItem*) { paste_from_report(); }
void num_action(Window*, WindowItem*) { number_command(); }
void txt_action(Window*, WindowItem*) { text_command(); }
void out_action(Window*, WindowItem* item) {
  // Turns the key code into a menu key number counted from 1: kKeyF1 + 2 gives 3, the format on
  // F3.
  output_region(format_of_menu_key(item->key - kKeyF1 + 1)->code);
}

// The In and Out menus' key of a format.
ItemId input_key_of(const FormatRow& row) {
  // Needs the ids to follow each other in key order: menu_key 1 gives InputFlt itself, 3 gives
  // InputFlt + 2.
  return static_cast<ItemId>(static_cast<int>(ItemId::InputFlt) + row.menu_key - 1);
}
ItemId output_key_of(const FormatRow& row) {
  return static_cast<ItemId>(static_cast<int>(ItemId::OutputFlt) + row.menu_key - 1);
}

constexpr ItemId kPickKeys[] = {
    ItemId::ReportCol, ItemId::ReportRow, ItemId::ReportCel, ItemId::ReportAll,
    ItemId::PasteCol,  ItemId::PasteRow,  ItemId::PasteCel,  ItemId::PasteAll,
    ItemId::CutCol,    ItemId::CutRow,    ItemId::CutCel,    ItemId::CutAll,
    ItemId::FixCol,    ItemId::FixRow,    ItemId::FixCel,    ItemId::FixAll,
};

}  // namespace

void app_install() {
  ui_install();

  for (const FormatRow& row : kFormatTable) report_install_reader(row.code, row.reader);
  report_install_area();
  paste_install_area();
  window_install(WindowId::TopLine, ruler_window_draw, ruler_window_select);
  input_hooks().goto_prompt = goto_command;

  menu_install_command(ItemId::ReportPst, pst_action);
  menu_install_command(ItemId::ReportFnd, find_command);
  menu_install_command(ItemId::ReportPag, page_command);
  for (const FormatRow& row : kFormatTable) {
    menu_install_handler(input_key_of(row), input_key_action);
    // A format without a writer can still be read, so its In key is connected and its Out key is
    // not.
    if (row.writer != nullptr) menu_install_command(output_key_of(row), out_action);
  }
  menu_install_command(ItemId::PasteRpt, switch_to_report);
  for (const ItemId id : kPickKeys) menu_install_handler(id, pick_key_action);
  menu_install_command(ItemId::FixNum, num_action);
  menu_install_command(ItemId::FixTxt, txt_action);
}
