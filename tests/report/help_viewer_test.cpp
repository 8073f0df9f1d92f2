// The help viewer through the headless program: the topic of every menu,
// links, Prv and the history, Esc putting the areas back, and every way a
// help file can fail. The program finds the help file the build placed
// beside it; tests of the viewer's rules give it small files of their own
// with -h.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "help/help_file.hpp"
#include "tests/harness/harness.hpp"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const char* const kSorry = "trawlex: Sorry, Help is not available\n";

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first line of a topic's page, as its source has it.
std::string first_page_line(const std::string& topic_file) {
  std::istringstream in(read_bytes(std::string(TRAWLEX_SOURCE_DIR) + "/help/topics/" + topic_file));
  std::string line;
  while (std::getline(in, line) && line != "---") {
  }
  std::getline(in, line);
  return line;
}

// A dump row from screen column `column` on (rows are UTF-8 text).
std::string from_column(const std::string& row, int column) {
  int cells = 0;
  for (size_t at = 0; at < row.size(); ++at) {
    if ((static_cast<unsigned char>(row[at]) & 0xC0) == 0x80) continue;
    if (cells++ == column) return row.substr(at);
  }
  return "";
}

// Line `line` of the page the Report Area shows.
std::string page_line(const TrawlexResult& r, int line) { return from_column(r.line(2 + line), 8); }

TrawlexResult run_keys(const std::string& keys, std::vector<std::string> args = {},
                       const std::string& cwd = std::string(TRAWLEX_SOURCE_DIR) + "/examples",
                       long heap_calls = -1) {
  TrawlexRun run;
  run.args = std::move(args);
  run.cwd = cwd;
  run.keys = keys;
  if (heap_calls >= 0) {
    run.binary = TRAWLEX_TEST_BINARY;
    run.env = {{"TRAWLEX_TEST_HELP_HEAP", std::to_string(heap_calls)}};
  }
  TrawlexResult r = run_trawlex(run);
  EXPECT_FALSE(r.timed_out) << keys;
  EXPECT_EQ(r.status, 3) << keys << "\n" << r.stderr_text;
  return r;
}

// A small help file of our own: the six menu topics ("menu N", tag "M<N>"),
// and a chain of topics 10 to 40 ("chain N", tag "c<N>"), each leading to
// the next with F1 and back to the menu help came from with F2 (99).
// Topic 1 leads to 10 with F1, to a topic the file lacks with F3 and to
// nothing with F4; topic 3 (Cut) leads to 10 with F1.
HelpBook chain_book() {
  HelpBook book;
  book.header = "test help";
  auto add = [&](uint16_t id, std::string tag, std::string text, std::vector<uint16_t> links) {
    HelpTopic t;
    t.id = id;
    t.tag = std::move(tag);
    t.title = "Title of " + text;
    t.text = std::move(text) + "\nsecond line";
    for (size_t k = 0; k < links.size(); ++k) t.links[k] = links[k];
    book.topics.push_back(std::move(t));
  };
  for (uint16_t id = 1; id <= 6; ++id) {
    std::vector<uint16_t> links;
    if (id == 1) links = {10, 0, 500, 0};
    if (id == 3) links = {10};
    add(id, "M" + std::to_string(id), "menu " + std::to_string(id), links);
  }
  for (uint16_t id = 10; id <= 40; ++id)
    add(id, "c" + std::to_string(id), "chain " + std::to_string(id),
        {static_cast<uint16_t>(id < 40 ? id + 1 : 0), kHelpLinkContext});
  return book;
}

// "line 1" to "line N".
std::string lines_of(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? "\n" : "") + ("line " + std::to_string(i));
  return s;
}

std::string repeat(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

// ---- the topics of the six menus ----

TEST(HelpViewer, F10InEachMenuShowsItsTopic) {
  struct Case {
    const char* menu;
    std::string keys;
    const char* topic_file;
    int trail_rows;  // menu levels below the Help menu
  } cases[] = {
      {"Report Area main menu", "<F10>", "menu-report.txt", 1},
      {"Input menu", "<F3><F10>", "menu-input.txt", 2},
      {"Paste Area main menu", "<F1><F10>", "menu-paste.txt", 1},
      {"Cut menu", "<F1><F7><F10>", "menu-cut.txt", 2},
      {"Fix menu", "<F1><F5><F10>", "menu-fix.txt", 2},
      {"Output menu", "<F1><F3><F10>", "menu-output.txt", 2},
  };
  for (const Case& c : cases) {
    const TrawlexResult r = run_keys(c.keys, {"sales.prn"});
    const std::string first = first_page_line(c.topic_file);
    ASSERT_FALSE(first.empty()) << c.topic_file;
    EXPECT_EQ(page_line(r, 0), first) << c.menu;
    EXPECT_THAT(r.line(2 + c.trail_rows), HasSubstr(" Help  ")) << c.menu;
    // The Help menu lies one row below the menu it came from; F10 is Prv.
    EXPECT_THAT(r.line(3 + c.trail_rows + 12), HasSubstr("\u2502Prv\u2502")) << c.menu;
    EXPECT_EQ(r.stderr_text.find("Sorry"), std::string::npos) << c.menu;
  }
}

TEST(HelpViewer, LinkLeadsOnAndPrvComesBack) {
  // The Report Area's topic leads to the contents with F9, labelled "Idx".
  TrawlexResult r = run_keys("<F10><F9>");
  EXPECT_EQ(page_line(r, 0), first_page_line("contents.txt"));
  r = run_keys("<F10>");
  EXPECT_THAT(r.line(16), HasSubstr("Idx\u2502Prv\u2502"));
  r = run_keys("<F10><F9><F10>");
  EXPECT_EQ(page_line(r, 0), first_page_line("menu-report.txt"));
  // Prv on the first page does nothing.
  r = run_keys("<F10><F10><F10>");
  EXPECT_EQ(page_line(r, 0), first_page_line("menu-report.txt"));
}

// ---- leaving help ----

// The screens after two key scripts on the sample report are the same.
void expect_same_screen(const std::string& keys, const std::string& plain_keys) {
  EXPECT_EQ(run_keys(keys, {"sales.prn"}).screen, run_keys(plain_keys, {"sales.prn"}).screen)
      << keys;
}

// Esc after help (with a link followed) shows exactly what was there: the
// page at its view, the markers, the cursor; and the pick is still there
// for Pst, and the keys go on from the same cursor.
TEST(HelpViewer, EscPutsBackTheReportAreaCursorAndPick) {
  const std::string before = "<PgDn><Right*3><Down*2><F2><Enter><Down*3>";
  EXPECT_THAT(run_keys(before, {"sales.prn"}).line(0), HasSubstr("Col:4    Line:29"));
  expect_same_screen(before + "<F10><F9><F1><PgDn><Esc>", before);
  expect_same_screen(before + "<F10><F9><Esc><Down><F1>", before + "<Down><F1>");
}

// A pick key waiting for its first select keeps waiting through help: a
// select on the help page makes no pick, the next one in the report does.
TEST(HelpViewer, PendingPickWaitsThroughHelp) {
  expect_same_screen("<Right*12><F2><F10><Down><Enter><Esc><Enter><F1>",
                     "<Right*12><F2><Enter><F1>");
}

// From the Cut menu the page shows in the Report Area; Esc goes back to the
// Paste Area with the Cut menu on top, its cursor and pick as they were,
// and the Cut menu goes on (Esc closes it as if help had not been).
TEST(HelpViewer, EscFromTheCutMenuPutsBackThePasteArea) {
  const std::string before = "<Right*3><Down*2><F2><Enter><F1><Down><Right><F8><F7><Down*2>";
  EXPECT_THAT(run_keys(before, {"sales.prn"}).line(3), HasSubstr("  Cut  "));
  expect_same_screen(before + "<F10><F6><End><Esc>", before);
  expect_same_screen(before + "<F10><Esc><Esc>", before + "<Esc>");
}

// ---- the viewer's rules, on a file of our own ----

class HelpRules : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("t.hlp", hlp_encode(chain_book())); }
  TrawlexResult run(const std::string& keys, const std::string& file = "t.hlp",
                    long heap_calls = -1) {
    return run_keys(keys, {"-h", dir_.file(file)}, dir_.path(), heap_calls);
  }
  ScratchDir dir_;
};

TEST_F(HelpRules, HistoryKeepsTwentyPages) {
  // Twenty pages: Prv goes back to the first.
  TrawlexResult r = run("<F10>" + repeat("<F1>", 19) + repeat("<F10>", 25));
  EXPECT_EQ(page_line(r, 0), "menu 1");
  // The 21st drops the first: Prv stops at the second.
  r = run("<F10>" + repeat("<F1>", 20) + repeat("<F10>", 25));
  EXPECT_EQ(page_line(r, 0), "chain 10");
  r = run("<F10>" + repeat("<F1>", 20));
  EXPECT_EQ(page_line(r, 0), "chain 29");
  EXPECT_EQ(page_line(r, 1), "second line");
}

TEST_F(HelpRules, LinkNinetyNineLeadsToTheMenuHelpCameFrom) {
  // From the Cut menu: F1 to chain 10, whose F2 is labelled with the Cut
  // menu's topic and leads there.
  TrawlexResult r = run("<F1><F7><F10><F1>");
  EXPECT_EQ(page_line(r, 0), "chain 10");
  EXPECT_THAT(r.line(5), HasSubstr("c11\u2502M3 \u2502"));
  r = run("<F1><F7><F10><F1><F2>");
  EXPECT_EQ(page_line(r, 0), "menu 3");
  // From the Report Area's menu the same key leads to its topic.
  r = run("<F10><F1><F2>");
  EXPECT_EQ(page_line(r, 0), "menu 1");
}

TEST_F(HelpRules, LinksToNothingDoNothing) {
  // F3 leads to a topic the file lacks, F4 and F5 to none: blank labels,
  // no alert, the page stays.
  const TrawlexResult r = run("<F10><F3><F4><F5>");
  EXPECT_EQ(page_line(r, 0), "menu 1");
  EXPECT_THAT(r.line(7), HasSubstr("   \u2502   \u2502"));
  EXPECT_EQ(r.stderr_text.find("Sorry"), std::string::npos);
}

TEST_F(HelpRules, UnreadableLinkedPageKeepsThePageShown) {
  // Topic 11's page lies beyond the end of the file.
  std::string bytes = hlp_encode(chain_book());
  const size_t count_at = bytes.find('\0') + 1;
  const size_t record = count_at + 2 + 7 * kHelpIndexRecord;  // ids 1-6, 10, 11
  ASSERT_EQ(static_cast<unsigned char>(bytes[record]), 11);
  bytes.replace(record + 85, 4, "\x00\x00\x00\x7f", 4);
  dir_.write("bad.hlp", bytes);
  TrawlexResult r = run("<F10><F1><F1> ", "bad.hlp");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Sorry, Help is not available for that topic\n"));
  EXPECT_EQ(page_line(r, 0), "chain 10");
  // The history did not take the page it could not show.
  r = run("<F10><F1><F1> <F10>", "bad.hlp");
  EXPECT_EQ(page_line(r, 0), "menu 1");
}

// The file's bytes are code page 437: a page shows its characters even
// when the run has given their codes to other characters (a typed "Ж"
// takes 0xE0, code page 437's "α").
TEST_F(HelpRules, PageShowsItsCharactersWhateverTheRunsCodes) {
  HelpBook book = chain_book();
  book.topics[0].text = "\xE0 \xE1 \xC4\xB3 \x10";
  dir_.write("cp437.hlp", hlp_encode(book));
  const TrawlexResult r = run("\u0416<F10>", "cp437.hlp");
  EXPECT_EQ(page_line(r, 0), "\u03B1 \u00DF \u2500\u2502 \u25BA");
}

// The heap refusing after N allocations, for N = 0, 1, 2 ... until help
// works: each run before shows "Memory full" and leaves the screen as it
// was; following a link, the page shown stays.
TEST_F(HelpRules, MemoryFullChangesNothing) {
  // Runs `keys` with N = from, from + 1 ... until no "Memory full" is told
  // (at most 40 runs); `check` sees each run that told it. Answers the last
  // run, which needed no alert.
  const auto until_enough = [&](const std::string& keys, const std::string& file, long from,
                                const std::function<void(const TrawlexResult&, long)>& check) {
    for (long n = from; n < from + 40; ++n) {
      TrawlexResult r = run(keys, file, n);
      if (r.stderr_text.find("trawlex: Memory full\n") == std::string::npos) {
        EXPECT_GT(n, from) << keys << ": the heap never ran out";
        return r;
      }
      check(r, n);
    }
    ADD_FAILURE() << keys << ": always out of memory";
    return TrawlexResult{};
  };

  const TrawlexResult plain = run("");
  TrawlexResult r = until_enough("<F10> ", "t.hlp", 0, [&](const TrawlexResult& r, long n) {
    EXPECT_EQ(r.screen, plain.screen) << n;
  });
  EXPECT_EQ(page_line(r, 0), "menu 1");

  HelpBook book = chain_book();
  for (HelpTopic& t : book.topics)
    if (t.id == 10) t.text = lines_of(30);
  dir_.write("long.hlp", hlp_encode(book));
  // From 2 on, enough for the first page's two lines.
  r = until_enough("<F10><F1> ", "long.hlp", 2, [](const TrawlexResult& r, long n) {
    EXPECT_EQ(page_line(r, 0), "menu 1") << n;
    EXPECT_EQ(page_line(r, 1), "second line") << n;
  });
  EXPECT_EQ(page_line(r, 0), "line 1");
}

// ---- failures on the way in ----

// Each damaged or missing help file alerts "Sorry, Help is not available";
// once the alert is acknowledged the screen is as it was before F10, and
// the menu goes on working.
TEST(HelpViewer, UnusableHelpFileChangesNothing) {
  ScratchDir dir;
  const std::string good =
      read_bytes(std::string(TRAWLEX_BINARY).substr(0, std::string(TRAWLEX_BINARY).rfind('/') + 1) +
                 "trawlx.hlp");
  ASSERT_FALSE(good.empty());
  const size_t count_at = good.find('\0') + 1;
  auto with_count = [&](uint16_t n) {
    std::string b = good;
    b[count_at] = static_cast<char>(n & 0xFF);
    b[count_at + 1] = static_cast<char>(n >> 8);
    return b;
  };
  std::string error;
  const std::optional<HelpBook> book = hlp_decode(good, error);
  ASSERT_TRUE(book) << error;
  HelpBook no_report_topic = *book;
  std::erase_if(no_report_topic.topics, [](const HelpTopic& t) { return t.id == 1; });
  // The first page is topic 1's.
  const size_t first_page = count_at + 2 + book->topics.size() * kHelpIndexRecord;

  struct Case {
    const char* label;
    std::string bytes;  // written as the help file; empty: no file
  } cases[] = {
      {"missing", ""},
      {"truncated in the header", good.substr(0, 5)},
      {"truncated after the count", good.substr(0, count_at + 2)},
      {"truncated in the index", good.substr(0, count_at + 2 + 10 * kHelpIndexRecord + 7)},
      {"truncated in the first page", good.substr(0, first_page + 30)},
      {"count 0", with_count(0)},
      {"count 301", with_count(301)},
      {"the menu's topic missing", hlp_encode(no_report_topic)},
  };
  const std::string keys = "<Right*3><Down*2><F2><Enter>";
  const TrawlexResult pasted = run_keys(keys + "<F1>", {"sales.prn"});
  for (const Case& c : cases) {
    const std::string path = dir.file("help.hlp");
    std::remove(path.c_str());
    if (!c.bytes.empty()) dir.write("help.hlp", c.bytes);
    const TrawlexResult r = run_keys(keys + "<F10> <F1>", {"-h", path, "sales.prn"});
    EXPECT_EQ(r.stderr_text, std::string("\r\n") + kSorry) << c.label;
    // The pick survived: Pst pasted it, as it does without help.
    EXPECT_EQ(r.screen, pasted.screen) << c.label;
  }
}

// Neither a folder nor a pipe is read as the help file (a pipe would wait
// for a writer for ever).
TEST(HelpViewer, HelpPathThatIsNoFileIsRefused) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  for (const std::string& path : {dir.path(), dir.file("pipe")}) {
    const TrawlexResult r = run_keys("<F10> ", {"-h", path});
    EXPECT_THAT(r.stderr_text, HasSubstr(kSorry)) << path;
    EXPECT_THAT(r.line(2), Not(HasSubstr(" Help  "))) << path;
  }
}

}  // namespace
