#include "tests/interop/real_programs.hpp"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace interop {

namespace {

// Seconds before a run is killed (with everything it started).
constexpr int kTimeout = 120;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? "" : path.substr(dot + 1);
}

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.rfind('.'));
}

bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

bool written(const std::string& path) {
  std::error_code error;
  return std::filesystem::file_size(path, error) > 0 && !error;
}

class TempDir {
 public:
  TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/trawlex-interop-XXXXXX";
    if (::mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~TempDir() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

bool have_ssconvert() { return have("ssconvert"); }
bool have_soffice() { return have("soffice"); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ssconvert_all(const std::vector<Conversion>& conversions) {
  static const std::map<std::string, std::string> importers = {
      {"csv", "Gnumeric_stf:stf_csvtab"}, {"dif", "Gnumeric_dif:dif"},
      {"slk", "Gnumeric_sylk:sylk"},      {"wks", "Gnumeric_lotus:lotus"},
      {"wk1", "Gnumeric_lotus:lotus"},    {"dbf", "Gnumeric_xbase:xbase"},
      {"xlsx", "Gnumeric_Excel:xlsx"}};
  static const std::map<std::string, std::string> exporters = {{"csv", "Gnumeric_stf:stf_csv"},
                                                               {"dif", "Gnumeric_dif:dif"},
                                                               {"slk", "Gnumeric_sylk:sylk"},
                                                               {"xlsx", "Gnumeric_Excel:xlsx2"},
                                                               {"gnumeric", "Gnumeric_XmlIO:sax"}};
  TempDir logs;
  std::string command = "(";
  for (size_t k = 0; k < conversions.size(); ++k) {
    const Conversion& c = conversions[k];
    const auto in = importers.find(extension(c.in));
    const auto out = exporters.find(extension(c.out));
    if (in == importers.end() || out == exporters.end()) {
      return "ssconvert cannot convert " + c.in + " to " + c.out;
    }
    std::filesystem::remove(c.out);
    command += "timeout -k 5 " + std::to_string(kTimeout) + " ssconvert -I " + in->second + " -T " +
               out->second + " " + quoted(c.in) + " " + quoted(c.out) + " >" +
               quoted(logs.path() + "/" + std::to_string(k)) + " 2>&1 & ";
  }
  command += "wait)";
  (void)std::system(command.c_str());
  std::string problems;
  for (size_t k = 0; k < conversions.size(); ++k) {
    if (written(conversions[k].out)) continue;
    problems += "ssconvert wrote nothing for " + conversions[k].in + ": " +
                read_file(logs.path() + "/" + std::to_string(k)) + "\n";
  }
  return problems;
}

TextCells gnumeric_texts(const std::string& path, std::string* error) {
  TextCells texts;
  FILE* pipe = ::popen(("gzip -dcf " + quoted(path)).c_str(), "r");
  if (pipe == nullptr) {
    *error = "cannot run gzip";
    return texts;
  }
  std::string xml;
  char piece[65536];
  for (size_t n; (n = fread(piece, 1, sizeof piece, pipe)) > 0;) xml.append(piece, n);
  if (::pclose(pipe) != 0 || xml.empty()) {
    *error = "cannot read " + path;
    return texts;
  }
  // <gnm:Cell Row="0" Col="2" ValueType="60">: 60 is a string.
  auto attribute = [&](size_t from, size_t to, const std::string& name) {
    const size_t at = xml.find(" " + name + "=\"", from);
    if (at == std::string::npos || at > to) return std::string();
    const size_t start = at + name.size() + 3;
    return xml.substr(start, xml.find('"', start) - start);
  };
  for (size_t at = xml.find("<gnm:Cell "); at != std::string::npos;
       at = xml.find("<gnm:Cell ", at + 1)) {
    const size_t end = xml.find('>', at);
    const std::string row = attribute(at, end, "Row");
    const std::string column = attribute(at, end, "Col");
    if (row.empty() || column.empty()) {
      *error = "a cell without its place in " + path;
      return texts;
    }
    const size_t r = std::stoul(row);
    const size_t c = std::stoul(column);
    if (texts.size() <= r) texts.resize(r + 1);
    if (texts[r].size() <= c) texts[r].resize(c + 1);
    texts[r][c] = attribute(at, end, "ValueType") == "60";
  }
  return texts;
}

std::string soffice_convert(const SofficeRun& run) {
  static const std::map<std::string, std::string> filters = {
      {"csv", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false,false,false"},
      {"dif", "dif:DIF:1"},
      {"slk", "slk:SYLK"},
      {"xlsx", "xlsx:Calc MS Excel 2007 XML"}};
  const auto to = filters.find(run.to);
  if (to == filters.end()) return "soffice does not write " + run.to;
  TempDir profile;
  bool all_csv = true;
  std::string inputs;
  for (const std::string& in : run.inputs) {
    all_csv = all_csv && extension(in) == "csv";
    inputs += " " + quoted(in);
    std::filesystem::remove(run.outdir + "/" + base_name(in) + "." + run.to);
  }
  const std::string log = profile.path() + "/log";
  // Comma, double quote, UTF-8, from line 1, en-US, quoted fields not taken
  // as text, no special numbers.
  const std::string infilter =
      all_csv ? " --infilter=" + quoted("CSV:44,34,76,1,,1033,false,false") : std::string();
  const std::string command = "LC_ALL=" + run.locale + " LANG=" + run.locale + " timeout -k 5 " +
                              std::to_string(kTimeout) + " soffice -env:UserInstallation=file://" +
                              profile.path() + "/profile --headless --norestore" + infilter +
                              " --convert-to " + quoted(to->second) + " --outdir " +
                              quoted(run.outdir) + inputs + " >" + quoted(log) + " 2>&1";
  (void)std::system(command.c_str());
  std::string problems;
  for (const std::string& in : run.inputs) {
    if (!written(run.outdir + "/" + base_name(in) + "." + run.to)) {
      problems += "soffice wrote nothing for " + in + "\n";
    }
  }
  if (!problems.empty()) problems += read_file(log);
  return problems;
}

}  // namespace interop
