// No text the program shows names DOS or its DO-IT key: every string
// literal of the program's sources, every help topic and the man page are
// read from the source tree and searched. "DOS" counts as a whole word in
// capitals (the -dos option is no such word); DO-IT in any case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.hpp"

namespace {

namespace fs = std::filesystem;

// The folders whose code is the program (tests, benchmarks and tools show
// nothing to a user).
constexpr const char* kProgramFolders[] = {"core",    "support", "storage", "screen", "help",
                                           "ui",      "area",    "report",  "paste",  "ops",
                                           "formats", "macro",   "app"};

struct Literal {
  int line;
  std::string text;  // as written, escapes included
};

// The string literals of a C++ source, comments and character literals
// skipped. Raw strings do not occur in the program; an R"( would show as a
// literal of its own and still be searched.
std::vector<Literal> string_literals(const std::string& source) {
  std::vector<Literal> out;
  int line = 1;
  for (size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '\n') {
      ++line;
    } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      while (i < source.size() && source[i] != '\n') ++i;
      --i;
    } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
      for (i += 2; i + 1 < source.size() && !(source[i] == '*' && source[i + 1] == '/'); ++i) {
        if (source[i] == '\n') ++line;
      }
      ++i;
    } else if (c == '\'' || c == '"') {
      Literal lit{line, {}};
      for (++i; i < source.size() && source[i] != c && source[i] != '\n'; ++i) {
        if (source[i] == '\\' && i + 1 < source.size()) lit.text += source[i++];
        lit.text += source[i];
      }
      if (c == '"') out.push_back(lit);
    }
  }
  return out;
}

// What a text says about DOS: "" when nothing.
std::string names_dos(const std::string& text) {
  std::string upper = text;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  if (upper.find("DO-IT") != std::string::npos) return "DO-IT";
  for (size_t at = text.find("DOS"); at != std::string::npos; at = text.find("DOS", at + 1)) {
    const bool word_start = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
    const bool word_end =
        at + 3 >= text.size() || !std::isalnum(static_cast<unsigned char>(text[at + 3]));
    if (word_start && word_end) return "DOS";
  }
  return "";
}

bool is_source(const fs::path& path) {
  return path.extension() == ".cpp" || path.extension() == ".hpp";
}

TEST(ShownTexts, NoStringOfTheProgramNamesDos) {
  const fs::path root = TRAWLEX_SOURCE_DIR;
  int literals = 0;
  for (const char* folder : kProgramFolders) {
    if (!fs::exists(root / folder)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file() || !is_source(entry.path())) continue;
      for (const Literal& lit : string_literals(read_file(entry.path().string()))) {
        ++literals;
        const std::string found = names_dos(lit.text);
        EXPECT_EQ(found, "") << fs::relative(entry.path(), root).string() << ":" << lit.line
                             << ": \"" << lit.text << "\"";
      }
    }
  }
  EXPECT_GT(literals, 1000) << "the sources were not found under " << root;
}

TEST(ShownTexts, NoHelpTopicAndNoManualPageNamesDos) {
  const fs::path root = TRAWLEX_SOURCE_DIR;
  std::vector<fs::path> pages = {root / "help" / "trawlex.1"};
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "help" / "topics")) {
    if (entry.is_regular_file()) pages.push_back(entry.path());
  }
  ASSERT_GT(pages.size(), 20u);
  for (const fs::path& page : pages) {
    std::istringstream in(read_file(page.string()));
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      EXPECT_EQ(names_dos(text), "")
          << fs::relative(page, root).string() << ":" << line << ": " << text;
    }
  }
}

// The search itself: what it must find and what it must let pass.
TEST(ShownTexts, TheSearchTellsTheWordFromTheOption) {
  EXPECT_EQ(names_dos("Exit to DOS (did you save your data?) (Y/N) "), "DOS");
  EXPECT_EQ(names_dos("DOS"), "DOS");
  EXPECT_EQ(names_dos("press DO-IT"), "DO-IT");
  EXPECT_EQ(names_dos("press do-it"), "DO-IT");
  EXPECT_EQ(names_dos("-dos"), "");
  EXPECT_EQ(names_dos("DOSSIER MSDOS"), "");
  const std::vector<Literal> lits =
      string_literals("// \"DOS\" in a comment\nf(\"a\\\"DOS\\\"\", 'x', \"b\"); /* \"DOS\" */");
  ASSERT_EQ(lits.size(), 2u);
  EXPECT_EQ(lits[0].line, 2);
  EXPECT_EQ(names_dos(lits[0].text), "DOS");
  EXPECT_EQ(lits[1].text, "b");
}

}  // namespace
