/*
 * Builds shell command lines that make outside spreadsheet and dBASE programs convert, read or
 * write a file, then turns what they leave behind into strings, flags and cells. Reading goes
 * through real_read_cells: it converts the file first where the program needs that, runs a helper
 * script through run, and hands the script's output to parse_cells. The batch converters call
 * std::system themselves and judge success by whether the output file has bytes in it, so they
 * delete old outputs before they start. Paths pass through shell_quoted on their way into a
 * command, and the programs are started under the limit that timed adds.
 */
#include "tests/interop/real_programs.hpp"

#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string_view>

#include "tests/harness/harness.hpp"

namespace interop {

namespace {

// Seconds before a run is killed (with everything it started).
constexpr int kTimeout = 120;

// Makes `text` one literal sh word. Nothing is special inside single quotes except the quote
// itself, so each one closes the word, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. An empty text becomes '', which still counts as an argument.
std::string shell_quoted(const std::string& text) {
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

// At 120 seconds timeout sends its terminating signal, and 5 seconds later a kill if the program
// is still there. timeout starts a program and knows no shell syntax, so variable assignments have
// to stand before it (soffice_convert) or inside an sh -c (run).
std::string timed(const std::string& command) {
  return "timeout -k 5 " + std::to_string(kTimeout) + " " + command;
}

std::string extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? "" : path.substr(dot + 1);
}

// Drops the directories and the last extension only: /tmp/a.b.csv gives a.b. soffice_convert
// relies on this matching the name soffice gives its output.
std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.rfind('.'));
}

// On failure file_size answers the largest unsigned value, which is also above 0, so a missing
// file is told apart only by `error`. An empty file counts as not written.
bool written(const std::string& path) {
  std::error_code error;
  return std::filesystem::file_size(path, error) > 0 && !error;
}

const std::string& source_dir() {
  static const std::string dir = TRAWLEX_SOURCE_DIR;
  return dir;
}
std::string cells_script() { return source_dir() + "/tests/interop/cells.py"; }
std::string sheetjs_script() { return source_dir() + "/tests/interop/sheetjs.js"; }
std::string node_modules() { return source_dir() + "/build-node/node_modules"; }

struct Run {
  // Stays -1 when there is no exit status to report, as when the shell was ended by a signal; done
  // takes any value but 0 as a failure.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `command` (sh) with `input` on its standard input, under the
// time-out.
Run run(const std::string& command, const std::string& input = "") {
  // The command runs inside this directory, so relative paths in it would resolve here and not
  // where the test was started.
  ScratchDir dir;
  dir.write("in", input);
  // `command` is quoted a second time as the single argument of sh -c, so pipes and assignments in
  // it work and the time limit covers them all. The redirections belong to the timeout command
  // after the cd, which is why bare names are enough for them.
  const std::string line = "cd " + shell_quoted(dir.path()) + " && " +
                           timed("sh -c " + shell_quoted(command)) + " <in >out 2>err";
  const int raw = std::system(line.c_str());
  Run r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = dir.read("out");
  r.err = dir.read("err");
  return r;
}

bool has_command(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Asks the same /usr/bin/python3 that python_cells uses; another interpreter on the PATH could
// have different modules.
bool python_has(const char* module) {
  return run(std::string("/usr/bin/python3 -c 'import ") + module + "'").status == 0;
}

// Ends each row with a newline, the last one included, so a row must not hold a newline of its
// own. No rows give an empty standard input.
std::string joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& r : rows) text += r + "\n";
  return text;
}

// Undoes the backslash escapes that keep tabs and line ends inside a value from splitting the
// line. After a backslash t, r and n become control characters and anything else stands for
// itself, so two backslashes give one. A lone backslash at the very end is kept.
std::string unescaped(const std::string& v) {
  std::string out;
  for (size_t k = 0; k < v.size(); ++k) {
    if (v[k] != '\\' || k + 1 == v.size()) {
      out += v[k];
      continue;
    }
    const char n = v[++k];
    out += n == 't' ? '\t' : n == 'r' ? '\r' : n == 'n' ? '\n' : n;
  }
  return out;
}

// The lines cells.py and sheetjs.js print: ROW TAB COLUMN TAB TYPE TAB VALUE.
bool parse_cells(const std::string& text, RealCells* cells) {
  cells->clear();
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    RealCell c;
    std::string row, column, type;
    // Row, column and type must all be there, and the type must be a single character. On a
    // refusal `cells` still holds the lines parsed before it.
    if (!std::getline(fields, row, '\t') || !std::getline(fields, column, '\t') ||
        !std::getline(fields, type, '\t') || type.size() != 1) {
      return false;
    }
    std::string value;
    // The result is not checked because an empty value leaves nothing to read after the last tab:
    // a line of 0, 2, s and an empty value is a valid empty text at row 0, column 2.
    std::getline(fields, value);
    c.row = std::stoi(row);
    c.column = std::stoi(column);
    c.type = type[0];
    c.value = unescaped(value);
    cells->push_back(c);
  }
  return true;
}

// Leaves *error alone on success. On failure it puts the standard error text ahead of the standard
// output, since scripts usually explain themselves there.
bool done(const Run& r, std::string* error) {
  if (r.status == 0) return true;
  *error = "status " + std::to_string(r.status) + ": " + r.err + r.out;
  return false;
}

// `arguments` is spliced in as it is, so callers quote each path or value themselves. The same
// holds for sheetjs.
std::string python_cells(const std::string& arguments) {
  return "/usr/bin/python3 " + shell_quoted(cells_script()) + " " + arguments;
}

// The NODE_PATH assignment lets the script find the package outside its own directory. It needs a
// shell to take effect, which run provides with sh -c.
std::string sheetjs(const std::string& arguments) {
  return "NODE_PATH=" + shell_quoted(node_modules()) + " node " + shell_quoted(sheetjs_script()) +
         " " + arguments;
}

}  // namespace

const char* real_program_name(RealProgram program) {
  switch (program) {
    case RealProgram::Gnumeric:
      return "ssconvert";
    case RealProgram::LibreOffice:
      return "LibreOffice";
    case RealProgram::Wks2csv:
      return "wks2csv";
    case RealProgram::Dbfread:
      return "python3-dbfread";
    case RealProgram::Pydbf:
      return "python3-dbf";
    case RealProgram::SheetJS:
      return "SheetJS";
  }
  return "?";
}

std::string real_program_missing(RealProgram program) {
  const char* why = nullptr;
  switch (program) {
    case RealProgram::Gnumeric:
      if (!has_command("ssconvert")) why = "ssconvert (Debian package gnumeric)";
      break;
    case RealProgram::LibreOffice:
      if (!has_command("soffice")) why = "soffice (Debian package libreoffice-calc-nogui)";
      break;
    case RealProgram::Wks2csv:
      if (!has_command("wks2csv")) why = "wks2csv (Debian package libwps-tools)";
      break;
    case RealProgram::Dbfread:
      if (!python_has("dbfread")) why = "python3-dbfread";
      break;
    case RealProgram::Pydbf:
      if (!python_has("dbf")) why = "python3-dbf";
      break;
    case RealProgram::SheetJS: {
      struct stat st;
      // Looks for the package's directory rather than loading it, so node is not started just to
      // answer this.
      if (!has_command("node") || ::stat((node_modules() + "/xlsx").c_str(), &st) != 0) {
        why = "node with the npm package xlsx in build-node/";
      }
      break;
    }
  }
  return why != nullptr ? std::string(why) + " is not installed (tools/setup.sh --tests)" : "";
}

// Only the exact value "required" counts; unset, empty or any other text means a missing program
// skips its test.
bool real_programs_required() {
  const char* value = std::getenv("TRAWLEX_REAL_PROGRAMS");
  return value != nullptr && std::string_view(value) == "required";
}

// Builds one shell line that starts the conversions as background jobs, waits for them and then
// checks the outputs. The importer and exporter are named from the extensions instead of being
// left to ssconvert's guess. An extension missing from the maps ends the call before any
// conversion has started.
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
  ScratchDir logs;
  std::string command = "(";
  for (size_t k = 0; k < conversions.size(); ++k) {
    const Conversion& c = conversions[k];
    const auto in = importers.find(extension(c.in));
    const auto out = exporters.find(extension(c.out));
    if (in == importers.end() || out == exporters.end()) {
      return "ssconvert cannot convert " + c.in + " to " + c.out;
    }
    // A file left from an earlier run would pass the check in written even if this conversion
    // failed.
    std::filesystem::remove(c.out);
    // Each job writes to a log named after its index, so messages of jobs running side by side do
    // not mix and can be matched to their file below.
    command += timed("ssconvert -I " + in->second + " -T " + out->second + " " +
                     shell_quoted(c.in) + " " + shell_quoted(c.out)) +
               " >" + shell_quoted(logs.file(std::to_string(k))) + " 2>&1 & ";
  }
  // A plain wait holds the shell until the last job has ended and then reports 0 whatever the jobs
  // returned, so the status of std::system says nothing about them.
  command += "wait)";
  (void)std::system(command.c_str());
  std::string problems;
  for (size_t k = 0; k < conversions.size(); ++k) {
    if (written(conversions[k].out)) continue;
    problems += "ssconvert wrote nothing for " + conversions[k].in + ": " +
                logs.read(std::to_string(k)) + "\n";
  }
  return problems;
}

// Unpacks the file with gzip, whose -f together with -c also passes through input that is not
// compressed, and scans the XML for cell tags. The grid grows to the furthest cell met, its rows
// may differ in length, and places without a cell stay false.
TextCells gnumeric_texts(const std::string& path, std::string* error) {
  TextCells texts;
  FILE* pipe = ::popen(("gzip -dcf " + shell_quoted(path)).c_str(), "r");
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
    // The leading blank keeps a name from matching the tail of a longer attribute name. A hit
    // beyond `to` belongs to a later tag and counts as absent. The 3 added below covers the blank,
    // the equals sign and the opening quote.
    const size_t at = xml.find(" " + name + "=\"", from);
    if (at == std::string::npos || at > to) return std::string();
    const size_t start = at + name.size() + 3;
    return xml.substr(start, xml.find('"', start) - start);
  };
  // The blank after Cell is part of the search so that the enclosing gnm:Cells tag is not taken
  // for a cell.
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
      {"xlsx", "xlsx:Calc MS Excel 2007 XML"},
      {"fods", "fods"}};
  // With "dbf:dBase:4" the extension is dbf and the whole value goes to soffice; with plain "csv"
  // there is no colon, substr takes everything, and the filter comes from the map.
  const size_t colon = run.to.find(':');
  const std::string ext = run.to.substr(0, colon);
  std::string to = run.to;
  if (colon == std::string::npos) {
    const auto filter = filters.find(run.to);
    if (filter == filters.end()) return "soffice does not write " + run.to;
    to = filter->second;
  }
  ScratchDir profile;
  // The import filter applies to the whole run, so a single input of another format leaves it out
  // for all of them.
  bool all_csv = true;
  std::string inputs;
  for (const std::string& in : run.inputs) {
    all_csv = all_csv && extension(in) == "csv";
    inputs += " " + shell_quoted(in);
    std::filesystem::remove(run.outdir + "/" + base_name(in) + "." + ext);
  }
  const std::string log = profile.file("log");
  // Comma, double quote, UTF-8, from line 1, en-US, quoted fields not taken
  // as text, no special numbers.
  const std::string infilter =
      all_csv ? " --infilter=" + shell_quoted("CSV:44,34,76,1,,1033,false,false") : std::string();
  // The locale assignments come before timeout, which passes its environment on to soffice.
  const std::string command =
      "LC_ALL=" + run.locale + " LANG=" + run.locale + " " +
      timed("soffice -env:UserInstallation=file://" + profile.path() +
            "/profile --headless --norestore" + infilter + " --convert-to " + shell_quoted(to) +
            " --outdir " + shell_quoted(run.outdir) + inputs) +
      " >" + shell_quoted(log) + " 2>&1";
  (void)std::system(command.c_str());
  std::string problems;
  for (const std::string& in : run.inputs) {
    // Outputs are named after the input's base name alone: /x/t.wk1 and /y/t.wk1 would both end up
    // as t.fods, and one success would hide the other's failure.
    if (!written(run.outdir + "/" + base_name(in) + "." + ext)) {
      problems += "soffice wrote nothing for " + in + "\n";
    }
  }
  // One process handles the batch, so its log cannot be split by input and is added once at the
  // end.
  if (!problems.empty()) problems += read_file(log);
  return problems;
}

// Picks the command in the switch, then shares one path for running it, checking its status and
// parsing its lines. The converted file is read only by that last run, so its directory has to
// outlive the switch. A failed conversion returns early with the converter's message.
bool real_read_cells(RealProgram program, const std::string& path, RealCells* cells,
                     std::string* error, const std::string& codepage) {
  // gnumeric and LibreOffice convert the file into their own, which cells.py
  // reads; the others are read where they are.
  ScratchDir converted;
  std::string command;
  switch (program) {
    case RealProgram::Gnumeric: {
      const std::string own = converted.file("cells.gnumeric");
      *error = ssconvert_all({{path, own}});
      if (!error->empty()) return false;
      command = python_cells("gnumeric " + shell_quoted(own));
      break;
    }
    case RealProgram::LibreOffice: {
      *error = soffice_convert({.inputs = {path}, .to = "fods", .outdir = converted.path()});
      if (!error->empty()) return false;
      command = python_cells("fods " + shell_quoted(converted.file(base_name(path) + ".fods")));
      break;
    }
    case RealProgram::Wks2csv:
      command = python_cells("wks2csv " + shell_quoted(path));
      break;
    case RealProgram::Dbfread:
      command = python_cells("dbfread " + shell_quoted(path));
      break;
    case RealProgram::Pydbf:
      command = python_cells("pydbf " + shell_quoted(path));
      break;
    case RealProgram::SheetJS:
      command = sheetjs("read " + shell_quoted(path) +
                        (codepage.empty() ? "" : " " + shell_quoted(codepage)));
      break;
  }
  const Run r = run(command);
  if (!done(r, error)) return false;
  if (!parse_cells(r.out, cells)) {
    *error = "unreadable cells: " + r.out;
    return false;
  }
  return true;
}

// Searches from the front, so the first of two entries for one place wins. The pointer goes into
// `cells` and is valid only as long as that vector is unchanged.
const RealCell* real_cell_at(const RealCells& cells, int row, int column) {
  for (const RealCell& c : cells) {
    if (c.row == row && c.column == column) return &c;
  }
  return nullptr;
}

// The path, field list and code page travel as arguments and the records on standard input, one
// line each, so the amount of data is not bound by the length of a command line.
bool pydbf_make(const std::string& path, const std::string& spec, const std::string& codepage,
                const std::vector<std::string>& rows, std::string* error) {
  return done(run(python_cells("pydbf-make " + shell_quoted(path) + " " + shell_quoted(spec) + " " +
                               shell_quoted(codepage)),
                  joined(rows)),
              error);
}

bool pydbf_append(const std::string& path, const std::vector<std::string>& rows,
                  std::string* error) {
  return done(run(python_cells("pydbf-append " + shell_quoted(path)), joined(rows)), error);
}

bool sheetjs_write_wk1(const std::string& path, const std::vector<std::string>& rows,
                       std::string* error) {
  return done(run(sheetjs("write-wk1 " + shell_quoted(path)), joined(rows)), error);
}

}  // namespace interop
