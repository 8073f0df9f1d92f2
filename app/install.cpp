#include "app/install.hpp"

#include "area/area_commands.hpp"
#include "area/pick.hpp"
#include "area/ruler.hpp"
#include "formats/csv.hpp"
#include "formats/flat_writer.hpp"
#include "formats/input_dialog.hpp"
#include "formats/output_dialog.hpp"
#include "formats/reader_table.hpp"
#include "ops/convert_commands.hpp"
#include "paste/paste_commands.hpp"
#include "paste/paste_transfer.hpp"
#include "report/report_commands.hpp"
#include "report/report_file.hpp"
#include "screen/input_hooks.hpp"
#include "ui/menus.hpp"
#include "ui/ui_install.hpp"
#include "ui/window.hpp"

namespace {

void pst_action(Window*, WindowItem*) { paste_from_report(); }
void num_action(Window*, WindowItem*) { number_command(); }
void txt_action(Window*, WindowItem*) { text_command(); }
template <int format>
void out_action(Window*, WindowItem*) {
  output_region(format);
}

// The Out menu's key of each format, and its action.
struct OutKey {
  int format;
  ItemId key;
  MenuAction action;
};
constexpr OutKey kOutKeys[] = {
    {kFormatFlat, ItemId::OutputFlt, out_action<kFormatFlat>},
    {kFormatFixed, ItemId::OutputFxl, out_action<kFormatFixed>},
    {kFormatWks, ItemId::OutputWks, out_action<kFormatWks>},
    {kFormatDbf, ItemId::OutputDbf, out_action<kFormatDbf>},
    {kFormatDif, ItemId::OutputDif, out_action<kFormatDif>},
    {kFormatCsv, ItemId::OutputCsv, out_action<kFormatCsv>},
    {kFormatSylk, ItemId::OutputSlk, out_action<kFormatSylk>},
};

constexpr ItemId kPickKeys[] = {
    ItemId::ReportCol, ItemId::ReportRow, ItemId::ReportCel, ItemId::ReportAll,
    ItemId::PasteCol,  ItemId::PasteRow,  ItemId::PasteCel,  ItemId::PasteAll,
    ItemId::CutCol,    ItemId::CutRow,    ItemId::CutCel,    ItemId::CutAll,
    ItemId::FixCol,    ItemId::FixRow,    ItemId::FixCel,    ItemId::FixAll,
};

}  // namespace

void app_install() {
  ui_install();

  for (int format = 0; format < kFormatCount; ++format) {
    report_install_reader(format, reader_table[format]);
  }
  report_install_area();
  paste_install_area();
  window_install(WindowId::TopLine, ruler_window_draw, ruler_window_select);
  input_hooks().goto_prompt = goto_command;

  menu_install_command(ItemId::ReportPst, pst_action);
  menu_install_command(ItemId::ReportFnd, find_command);
  menu_install_command(ItemId::ReportPag, page_command);
  input_install_commands();
  menu_install_command(ItemId::PasteRpt, switch_to_report);
  for (const ItemId id : kPickKeys) menu_install_handler(id, pick_key_action);
  menu_install_command(ItemId::FixNum, num_action);
  menu_install_command(ItemId::FixTxt, txt_action);

  output_register_writer(kFormatFlat, flat_write);
  output_register_writer(kFormatFixed, fixed_write);
  output_register_writer(kFormatCsv, csv_write);
  for (const OutKey& k : kOutKeys) {
    if (output_writer_for(k.format) != nullptr) menu_install_command(k.key, k.action);
  }
}
