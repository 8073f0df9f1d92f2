// Every key of the program's menus has its help: the menu table walked
// against the help file the build placed beside the program, so that a
// command added to the table without a topic fails here.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app/menu_table.hpp"
#include "help/help_file.hpp"
#include "help/help_source.hpp"

namespace {

std::string built_help_file() {
  const std::string binary = TRAWLEX_BINARY;
  std::ifstream in(binary.substr(0, binary.rfind('/') + 1) + "trawlx.hlp", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HelpCoverage, EveryMenuItemHasATopic) {
  // The help sources name the menus in the order of their windows.
  ASSERT_EQ(std::size(kHelpMenus), static_cast<size_t>(kMenuCount));
  EXPECT_EQ(kHelpMenus[static_cast<int>(WindowId::ReportMenu)], "report");
  EXPECT_EQ(kHelpMenus[static_cast<int>(WindowId::InputMenu)], "input");
  EXPECT_EQ(kHelpMenus[static_cast<int>(WindowId::PasteMenu)], "paste");
  EXPECT_EQ(kHelpMenus[static_cast<int>(WindowId::CutMenu)], "cut");
  EXPECT_EQ(kHelpMenus[static_cast<int>(WindowId::FixMenu)], "fix");
  EXPECT_EQ(kHelpMenus[static_cast<int>(WindowId::OutputMenu)], "output");
  EXPECT_EQ(kHelpMenus[static_cast<int>(WindowId::HelpMenu)], "help");

  std::string error;
  const std::optional<HelpBook> book = hlp_decode(built_help_file(), error);
  ASSERT_TRUE(book) << error;
  std::set<uint16_t> ids;
  for (const HelpTopic& t : book->topics) ids.insert(t.id);
  const std::vector<HelpItemMapEntry> map = hlp_item_map(book->header);

  const MenuTable& table = app_menu_table();
  int keys = 0;
  for (int m = 0; m < kMenuCount; ++m) {
    for (int k = 0; k < kMenuKeys; ++k) {
      const KeyRow& row = table[m][k];
      // Empty keys do nothing; the Help menu's F1 to F9 are the links of
      // the page shown.
      if (row.kind == KeyKind::Blank) continue;
      if (m == static_cast<int>(WindowId::HelpMenu) && k + 1 < kMenuKeys) continue;
      ++keys;
      const std::string what = std::string(kHelpMenus[m]) + " F" + std::to_string(k + 1) + " \"" +
                               std::string(row.label).substr(0, 3) + "\"";
      const auto entry = std::find_if(map.begin(), map.end(), [&](const HelpItemMapEntry& e) {
        return e.menu == kHelpMenus[m] && e.key == k + 1;
      });
      ASSERT_TRUE(entry != map.end())
          << "no topic gives \"menu: " << kHelpMenus[m] << " F" << k + 1 << "\" for " << what;
      EXPECT_TRUE(ids.count(entry->id)) << what << ": topic " << entry->id << " is missing";
    }
  }
  EXPECT_GT(keys, 0);
}

}  // namespace
