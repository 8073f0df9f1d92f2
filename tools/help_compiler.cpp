// help_compiler: compiles the help topic sources into the binary help file,
// or prints a help file decoded.
//
//   help_compiler -o OUTPUT SOURCE...   SOURCE: a topic file, or a folder
//                                       whose *.txt files are all topics
//   help_compiler --dump HELPFILE       the file decoded, as text
//
// Every fault in the sources is printed as "file:line: message" on standard
// error; then nothing is written and the exit status is 1. The output is
// written to a temporary file beside it and renamed, so a build never sees
// half a file.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "help/help_file.hpp"
#include "help/help_source.hpp"
#include "support/charset.hpp"
#include "support/code_page.hpp"

namespace fs = std::filesystem;

namespace {

int usage() {
  std::cerr << "usage: help_compiler -o OUTPUT SOURCE...\n"
               "       help_compiler --dump HELPFILE\n";
  return 2;
}

bool read_file(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return true;
}

std::string utf8(std::string_view pc) {
  std::string out;
  for (char c : pc) {
    char bytes[4];
    out.append(bytes, utf8_encode(cp437_glyph(static_cast<uint8_t>(c)), bytes));
  }
  return out;
}

int dump(const std::string& path) {
  std::string bytes, error;
  if (!read_file(path, bytes)) {
    std::cerr << path << ": cannot be read\n";
    return 1;
  }
  std::optional<HelpBook> book = hlp_decode(bytes, error);
  if (!book) {
    std::cerr << path << ": " << error << "\n";
    return 1;
  }
  std::cout << "header:\n";
  for (const std::string& l : hlp_page_lines(book->header))
    if (!l.empty()) std::cout << "  " << l << "\n";
  for (const HelpTopic& t : book->topics) {
    std::cout << "topic " << t.id << " \"" << t.tag << "\" \"" << utf8(t.title) << "\"\n  links:";
    for (uint16_t l : t.links) std::cout << " " << l;
    std::cout << "\n";
    for (const std::string& l : hlp_page_lines(t.text)) std::cout << "  | " << utf8(l) << "\n";
  }
  return 0;
}

int compile(const std::string& output, const std::vector<std::string>& inputs) {
  std::vector<std::string> files;
  for (const std::string& in : inputs) {
    std::error_code ec;
    if (fs::is_directory(in, ec)) {
      std::vector<std::string> found;
      for (const fs::directory_entry& e : fs::directory_iterator(in, ec))
        if (e.is_regular_file() && e.path().extension() == ".txt") found.push_back(e.path());
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(in);
    }
  }

  std::vector<HelpDiag> diags;
  std::vector<HelpSource> sources;
  for (const std::string& f : files) {
    std::string text;
    if (!read_file(f, text)) {
      diags.push_back({f, 0, "cannot be read"});
      continue;
    }
    sources.push_back(hlp_parse_source(f, text, diags));
  }
  std::optional<HelpBook> book = hlp_compile(sources, diags);
  if (!diags.empty()) book.reset();
  for (const HelpDiag& d : diags) std::cerr << hlp_format_diag(d) << "\n";
  if (!book) return 1;

  std::string bytes = hlp_encode(*book);
  std::string temp = output + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::cerr << temp << ": cannot be written\n";
      std::remove(temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), output.c_str()) != 0) {
    std::cerr << output << ": cannot be replaced\n";
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--dump") return dump(args[1]);
  if (args.size() >= 3 && args[0] == "-o")
    return compile(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  return usage();
}
