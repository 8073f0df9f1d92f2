// The help compiler and the help file: the binary layout byte for byte, a
// compiled set read back to its sources, the faults the compiler refuses
// (through the real tool, with the file and line it names), damaged files
// the decoder refuses, and the project's own help compiling cleanly.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "help/help_file.hpp"
#include "help/help_source.hpp"
#include "tests/harness/harness.hpp"

using ::testing::HasSubstr;

namespace {

// A topic source: header fields, then the page.
std::string topic(const std::string& tag, const std::string& title, int id,
                  const std::string& extra, const std::string& page) {
  std::string s = "tag: " + tag + "\ntitle: " + title + "\n";
  if (id) s += "id: " + std::to_string(id) + "\n";
  return s + extra + "---\n" + page;
}

// The six menu topics every help file needs, as files 1.txt ... 6.txt.
std::map<std::string, std::string> menu_topics() {
  const char* tags[] = {"Rep", "Pas", "Cut", "Fix", "Out", "In"};
  std::map<std::string, std::string> files;
  for (int id = 1; id <= 6; ++id)
    files[std::to_string(id) + ".txt"] =
        topic(tags[id - 1], std::string(tags[id - 1]) + " menu", id, "", "About this menu.\n");
  return files;
}

struct ToolRun {
  int status = -1;
  std::string err, out;
};

ToolRun run_tool(const std::string& args, const ScratchDir& dir) {
  std::string cmd = std::string(HELP_COMPILER) + " " + args + " >" + dir.file("tool.out") + " 2>" +
                    dir.file("tool.err");
  int rc = std::system(cmd.c_str());
  ToolRun r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.err = dir.read("tool.err");
  r.out = dir.read("tool.out");
  return r;
}

// Writes the files into `dir`/src and compiles that folder to `dir`/out.hlp.
ToolRun compile_files(const std::map<std::string, std::string>& files, const ScratchDir& dir) {
  std::filesystem::create_directory(dir.file("src"));
  for (const auto& [name, text] : files) dir.write("src/" + name, text);
  return run_tool("-o " + dir.file("out.hlp") + " " + dir.file("src"), dir);
}

std::string read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string lines(int n, const std::string& text = "x") {
  std::string s;
  for (int i = 0; i < n; ++i) s += text + "\n";
  return s;
}

TEST(HelpFile, LayoutByteForByte) {
  HelpBook book;
  book.header = "H";
  HelpTopic t;
  t.id = 1;
  t.tag = "In";
  t.title = "Ti";
  t.links[0] = 7;
  t.links[1] = kHelpLinkContext;
  t.text = "ab\ncd";
  book.topics.push_back(t);

  std::string want = "H";
  want += '\0';
  want += std::string("\x01\x00", 2);          // count
  want += std::string("\x01\x00", 2);          // id
  want += "In ";                               // tag, blank-padded
  want += "Ti" + std::string(78, '\0');        // title in 80 bytes
  want += std::string("\x5D\x00\x00\x00", 4);  // page at 2 + 2 + 89 = 93
  want += std::string("\x07\x00\x63\x00", 4);  // links F1 = 7, F2 = 99
  want += std::string(16, '\0');               // links F3 .. F10
  want += std::string("\x05\x00", 2);          // text length
  want += "ab\ncd";
  EXPECT_EQ(hlp_encode(book), want);
}

TEST(HelpCompiler, CompiledFileDecodesToTheSources) {
  std::map<std::string, std::string> files = menu_topics();
  files["a.txt"] = topic("Mov", "Move: Move data", 0, "menu: cut F1\nlinks: Cpy ^ - Rep\n",
                         "Moving.\n\n  Page (number/\u2190/\u2192):   \n\n\n");
  files["b.txt"] = topic("Cpy", "Copy: Copy data", 0, "menu: cut F3, paste F9\n",
                         lines(66, std::string(72, 'w')));
  files["1.txt"] = topic("Rep", "Report", 1, "links: Mov Cpy\n", "Report menu.\n");

  std::vector<HelpDiag> diags;
  std::vector<HelpSource> sources;
  for (const auto& [name, text] : files) sources.push_back(hlp_parse_source(name, text, diags));
  std::optional<HelpBook> book = hlp_compile(sources, diags);
  ASSERT_TRUE(book) << (diags.empty() ? "" : hlp_format_diag(diags[0]));
  std::string error;
  std::optional<HelpBook> back = hlp_decode(hlp_encode(*book), error);
  ASSERT_TRUE(back) << error;

  std::map<std::string, HelpTopic> by_tag;
  std::set<uint16_t> ids;
  for (const HelpTopic& t : back->topics) {
    by_tag[t.tag] = t;
    ids.insert(t.id);
  }
  ASSERT_EQ(back->topics.size(), 8u);
  EXPECT_EQ(ids.size(), 8u);
  for (uint16_t ctx = 1; ctx <= 6; ++ctx) EXPECT_TRUE(ids.count(ctx)) << ctx;
  const HelpTopic& mov = by_tag["Mov"];
  const HelpTopic& cpy = by_tag["Cpy"];
  EXPECT_GE(mov.id, 7);
  EXPECT_NE(mov.id, kHelpLinkContext);
  EXPECT_EQ(mov.title, "Move: Move data");
  // Trailing blanks and empty lines go; the arrows become PC codes.
  EXPECT_EQ(mov.text, "Moving.\n\n  Page (number/\x1b/\x1a):");
  std::array<uint16_t, kHelpLinks> want_links{cpy.id, kHelpLinkContext, 0, 1};
  EXPECT_EQ(mov.links, want_links);
  EXPECT_EQ(hlp_page_lines(cpy.text).size(), 66u);
  EXPECT_EQ(by_tag["Rep"].links[0], mov.id);
  EXPECT_EQ(by_tag["Rep"].links[1], cpy.id);

  std::vector<HelpItemMapEntry> map = hlp_item_map(back->header);
  ASSERT_EQ(map.size(), 3u);
  // Listed in menu order (paste before cut), then by key.
  EXPECT_EQ(map[0].menu, "paste");
  EXPECT_EQ(map[0].key, 9);
  EXPECT_EQ(map[0].id, cpy.id);
  EXPECT_EQ(map[1].menu, "cut");
  EXPECT_EQ(map[1].key, 1);
  EXPECT_EQ(map[1].tag, "Mov");
  EXPECT_EQ(map[2].key, 3);
}

// Each row: the files beside the six menu topics (a file named like one of
// them replaces it) and the message the compiler must print.
struct FaultCase {
  const char* label;
  std::map<std::string, std::string> files;
  std::string message;
};

TEST(HelpCompiler, RefusesFaultsNamingFileAndLine) {
  const std::string digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::map<std::string, std::string> many;
  for (int i = 0; i < 295; ++i)
    many["m" + std::to_string(1000 + i) + ".txt"] =
        topic("z" + digits.substr(i / 36, 1) + digits.substr(i % 36, 1), "t", 0, "", "x\n");
  const std::vector<FaultCase> cases = {
      {"a page of 67 lines",
       {{"long.txt", topic("Lng", "t", 0, "", lines(67))}},
       "long.txt:70: the page has more than 66 lines"},
      {"a link to a missing topic",
       {{"a.txt", topic("Aaa", "t", 0, "links: Rep Zzz\n", "x\n")}},
       "a.txt:3: link to missing topic \"Zzz\""},
      {"a duplicate tag",
       {{"a.txt", topic("Dup", "t", 0, "", "x\n")}, {"b.txt", topic("Dup", "t", 0, "", "x\n")}},
       "b.txt:1: duplicate tag \"Dup\""},
      {"a line too wide",
       {{"w.txt", topic("Wid", "t", 0, "", "ok\n" + std::string(73, 'w'))}},
       "w.txt:5: line is 73 columns wide, at most 72 fit"},
      {"more than 300 topics", many, "m1294.txt: topic 301 of 301: at most 300 topics"},
      {"a tab", {{"t.txt", topic("Tab", "t", 0, "", "a\tb\n")}}, "t.txt:4: a tab at column 2"},
      {"no end of header", {{"h.txt", "tag: Hdr\ntitle: t\n"}}, "h.txt:2: no \"---\" line"},
      {"a menu topic missing",
       {{"6.txt", topic("In", "t", 0, "", "x\n")}},
       "help: no topic has id 6, the topic of the Input menu"},
      {"a menu item twice",
       {{"a.txt", topic("Aaa", "t", 0, "menu: fix F1\n", "x\n")},
        {"b.txt", topic("Bbb", "t", 0, "\nmenu: report F2, fix F1\n", "x\n")}},
       "b.txt:4: menu item fix F1 already has a topic ("},
      {"a title too long for the message line",
       {{"a.txt", topic("Aaa", std::string(52, 't'), 0, "", "x\n")}},
       "a.txt:2: the title is 52 characters long"},
      {"id 99", {{"a.txt", topic("Aaa", "t", 99, "", "x\n")}}, "a.txt:3: id \"99\" is not"},
  };
  for (const FaultCase& c : cases) {
    ScratchDir dir;
    std::map<std::string, std::string> files = menu_topics();
    for (const auto& [name, text] : c.files) files[name] = text;
    ToolRun r = compile_files(files, dir);
    EXPECT_EQ(r.status, 1) << c.label;
    // Faults of the whole set name no file of it.
    std::string want = c.message.rfind("help: ", 0) == 0 ? c.message : dir.file("src/") + c.message;
    EXPECT_THAT(r.err, HasSubstr(want)) << c.label;
    EXPECT_FALSE(dir.exists("out.hlp")) << c.label;
  }
}

// Whether the help viewer's reader takes the file: its index and every
// page, each page as hlp_decode reads it.
bool reads_whole(const std::string& bytes) {
  ScratchDir dir;
  dir.write("t.hlp", bytes);
  HelpReader reader;
  if (!hlp_open(reader, dir.file("t.hlp")) || !hlp_read_index(reader)) return false;
  std::string error;
  const std::optional<HelpBook> book = hlp_decode(bytes, error);
  for (size_t i = 0; i < reader.index.size(); ++i) {
    HelpPage page;
    if (!hlp_read_page(reader, reader.index[i], page)) return false;
    if (book) {
      EXPECT_TRUE(page.text == book->topics[i].text && page.links == book->topics[i].links)
          << "page " << i << " reads otherwise than hlp_decode has it";
    }
  }
  return true;
}

// The decoder and the viewer's reader refuse the same damage.
TEST(HelpFile, DecoderRefusesDamage) {
  HelpBook book;
  book.header = "hdr";
  HelpTopic t;
  t.id = 1;
  t.tag = "Rep";
  t.title = "Report";
  t.text = "line";
  book.topics = {t, t};
  book.topics[1].id = 2;
  const std::string good = hlp_encode(book);
  const size_t count_at = 4;
  auto with_count = [&](uint16_t n) {
    std::string b = good;
    b[count_at] = static_cast<char>(n & 0xFF);
    b[count_at + 1] = static_cast<char>(n >> 8);
    return b;
  };
  // Bytes of index record `i` from `at` on replaced.
  auto with_record_bytes = [&](int i, size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(count_at + 2 + i * kHelpIndexRecord + at, bytes.size(), bytes);
    return b;
  };
  // The last page's 66 lines become 67: its last "x" a line feed.
  book.topics[1].text = lines(66).substr(0, 131);
  std::string sixty_seven = hlp_encode(book);
  sixty_seven.back() = '\n';
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hdr", "no ending zero byte"},
      {sixty_seven, "has more than 66 lines"},
      {with_record_bytes(0, 5, std::string(80, 't')), "index record 0 has no zero byte"},
      {with_record_bytes(1, 85, "\xff\xff\x00\x00"), "lies beyond the end of the file"},
      {with_count(0), "topic count 0 is not 1 to 300"},
      {with_count(301), "topic count 301 is not 1 to 300"},
      {good.substr(0, count_at + 2 + kHelpIndexRecord + 10), "index of 2 topics is cut short"},
      {good.substr(0, good.size() - 1), "the page of topic 2 at offset"},
  };
  for (const auto& [bytes, message] : cases) {
    std::string error;
    EXPECT_FALSE(hlp_decode(bytes, error)) << message;
    EXPECT_THAT(error, HasSubstr(message));
    EXPECT_FALSE(reads_whole(bytes)) << "the viewer's reader took: " << message;
  }
  std::string error;
  EXPECT_TRUE(hlp_decode(good, error)) << error;
  EXPECT_TRUE(reads_whole(good));
}

// The project's help: compiles without a fault, the file the build placed
// beside the program is the same, and what it holds keeps the viewer's
// rules.
TEST(HelpCompiler, ProjectHelpCompilesCleanly) {
  ScratchDir dir;
  std::string src = std::string(TRAWLEX_SOURCE_DIR) + "/help/topics";
  ToolRun r = run_tool("-o " + dir.file("trawlx.hlp") + " " + src, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string bytes = dir.read("trawlx.hlp");
  EXPECT_EQ(bytes, read_file_bytes(HELP_FILE)) << "the built " << HELP_FILE << " is stale";

  std::string error;
  std::optional<HelpBook> book = hlp_decode(bytes, error);
  ASSERT_TRUE(book) << error;
  std::set<uint16_t> ids;
  for (const HelpTopic& t : book->topics) ids.insert(t.id);
  for (uint16_t ctx = 1; ctx <= 6; ++ctx) EXPECT_TRUE(ids.count(ctx)) << ctx;
  for (const HelpTopic& t : book->topics) {
    for (uint16_t l : t.links)
      EXPECT_TRUE(l == 0 || l == kHelpLinkContext || ids.count(l)) << t.tag << " links to " << l;
    EXPECT_EQ(t.links[9], 0) << t.tag;
    EXPECT_LE(t.title.size(), static_cast<size_t>(kHelpTitleShown)) << t.tag;
    for (const std::string& l : hlp_page_lines(t.text))
      EXPECT_LE(l.size(), static_cast<size_t>(kHelpPageWidth)) << t.tag << ": " << l;
  }
  for (const HelpItemMapEntry& e : hlp_item_map(book->header))
    EXPECT_TRUE(ids.count(e.id)) << e.menu << " F" << e.key;

  ToolRun d = run_tool("--dump " + dir.file("trawlx.hlp"), dir);
  EXPECT_EQ(d.status, 0) << d.err;
  EXPECT_THAT(d.out, HasSubstr("topic 1 \"Rep\""));
}

}  // namespace
