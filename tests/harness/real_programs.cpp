/*
 * Lets tests check files against other spreadsheet and dBASE programs by running those as shell
 * commands. Each call builds a command line, passes it to one runner that works in a fresh scratch
 * directory under a time limit, and turns exit status and output into a bool with an error text.
 * Readers print cells as tab-separated lines, which are parsed into RealCells; the pydbf and
 * SheetJS makers get their rows on standard input. Because commands run in the scratch directory,
 * the paths given to them should be absolute.
 */
#include "tests/harness/real_programs.hpp"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/harness/harness.hpp"

namespace {

constexpr int kTimeoutSeconds = 120;

// Makes one sh word of any text: a quote inside closes the string, adds an escaped quote and opens
// it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

const std::string& source_dir() {
  static const std::string dir = TRAWLEX_SOURCE_DIR;
  return dir;
}
std::string cells_script() { return source_dir() + "/tests/interop/cells.py"; }
std::string sheetjs_script() { return source_dir() + "/tests/interop/sheetjs.js"; }
std::string node_modules() { return source_dir() + "/build-node/node_modules"; }

// A status of -1 means that the shell did not exit normally or could not be started.
struct Run {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `command` (sh) with `input` on its standard input, killed after the
// time-out.
Run run(const std::string& command, const std::string& input = "") {
  // Input and both outputs are files in the scratch directory, so a large output cannot fill a
  // pipe and block. They are read back before the directory goes at the end of the function.
  ScratchDir dir;
  dir.write("in", input);
  // The command is quoted as a whole for the inner sh, on top of any quoting of its own parts.
  // After 120 seconds timeout sends TERM, and KILL 5 seconds later if that did not end it; a
  // time-out shows up as a nonzero status.
  const std::string line = "cd " + quoted(dir.path()) + " && timeout -k 5 " +
                           std::to_string(kTimeoutSeconds) + " sh -c " + quoted(command) +
                           " <in >out 2>err";
  const int raw = std::system(line.c_str());
  Run r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = dir.read("out");
  r.err = dir.read("err");
  return r;
}

// command -v is built into the shell, so this works only because the runner goes through sh.
bool has_command(const char* name) { return run(std::string("command -v ") + name).status == 0; }

bool python_has(const char* module) {
  return run(std::string("/usr/bin/python3 -c 'import ") + module + "'").status == 0;
}

// The last row gets its newline too; a row that itself contains one would arrive as two.
std::string joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& r : rows) text += r + "\n";
  return text;
}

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

// Each line is row, column, a type of one character, and the value, split by tabs. On a bad line
// it returns false, and the cells read before it stay in the list.
bool parse_cells(const std::string& text, RealCells* cells) {
  cells->clear();
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    RealCell c;
    std::string row, column, type;
    if (!std::getline(fields, row, '\t') || !std::getline(fields, column, '\t') ||
        !std::getline(fields, type, '\t') || type.size() != 1) {
      return false;
    }
    std::string value;
    // Reads to the end of the line, not to a tab, so a bare tab stays in the value. If there is no
    // fourth field the value is "".
    std::getline(fields, value);
    c.row = std::stoi(row);
    c.column = std::stoi(column);
    c.type = type[0];
    c.value = unescaped(value);
    cells->push_back(c);
  }
  return true;
}

// The error text is written only on failure, so a caller's string is unchanged after success.
bool done(const Run& r, std::string* error) {
  if (r.status == 0) return true;
  *error = "status " + std::to_string(r.status) + ": " + r.err + r.out;
  return false;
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
  // Reached only by a value outside the enumerators.
  return "?";
}

// Returns "" when the program can be used, else the reason it cannot. Nothing is cached: each call
// starts the probe again.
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
      // Node alone is not enough: the package directory must exist too.
      if (!has_command("node") || ::stat((node_modules() + "/xlsx").c_str(), &st) != 0) {
        why = "node with the npm package xlsx in build-node/ (tools/setup.sh --tests)";
      }
      break;
    }
  }
  return why != nullptr ? std::string(why) + " is not installed" : "";
}

// Fails in two ways: the command ends with a nonzero status, or it succeeds but prints something
// that does not parse as cells.
bool real_read_cells(RealProgram program, const std::string& path, RealCells* cells,
                     std::string* error, const std::string& option) {
  std::string command;
  switch (program) {
    case RealProgram::SheetJS:
      // The command runs in a scratch directory, where node would not find the packages by itself,
      // so NODE_PATH names them.
      command = "NODE_PATH=" + quoted(node_modules()) + " node " + quoted(sheetjs_script()) +
                " read " + quoted(path) + (option.empty() ? "" : " " + quoted(option));
      break;
    default: {
      // Indexed by the enumerator's value, so the names must keep the order of RealProgram, and a
      // new reader there needs its entry here.
      static const char* const kReaders[] = {"gnumeric", "lo", "wks2csv", "dbfread", "pydbf"};
      command = "/usr/bin/python3 " + quoted(cells_script()) + " " +
                kReaders[static_cast<int>(program)] + " " + quoted(path) +
                (option.empty() ? "" : " " + quoted(option));
    }
  }
  const Run r = run(command);
  if (!done(r, error)) return false;
  if (!parse_cells(r.out, cells)) {
    *error = "unreadable cells: " + r.out;
    return false;
  }
  return true;
}

// Returns the first match, or null for a cell that was not listed. The pointer leads into the
// given list and is good only while that list is unchanged.
const RealCell* real_cell_at(const RealCells& cells, int row, int column) {
  for (const RealCell& c : cells) {
    if (c.row == row && c.column == column) return &c;
  }
  return nullptr;
}

bool pydbf_make(const std::string& path, const std::string& spec, const std::string& codepage,
                const std::vector<std::string>& rows, std::string* error) {
  return done(run("/usr/bin/python3 " + quoted(cells_script()) + " pydbf-make " + quoted(path) +
                      " " + quoted(spec) + " " + quoted(codepage),
                  joined(rows)),
              error);
}

bool pydbf_append(const std::string& path, const std::vector<std::string>& rows,
                  std::string* error) {
  return done(run("/usr/bin/python3 " + quoted(cells_script()) + " pydbf-append " + quoted(path),
                  joined(rows)),
              error);
}

bool sheetjs_write_wk1(const std::string& path, const std::vector<std::string>& rows,
                       std::string* error) {
  return done(run("NODE_PATH=" + quoted(node_modules()) + " node " + quoted(sheetjs_script()) +
                      " write-wk1 " + quoted(path),
                  joined(rows)),
              error);
}

bool soffice_convert(const std::string& path, const std::string& to, const std::string& infilter,
                     const std::string& out_dir, std::string* error) {
  // A profile of its own for each call keeps the conversion apart from the user's settings and
  // from another running soffice. It is removed on return.
  ScratchDir profile;
  const Run r =
      run("LC_ALL=C.UTF-8 soffice -env:UserInstallation=file://" + quoted(profile.path()) +
          " --headless --norestore " +
          (infilter.empty() ? "" : "--infilter=" + quoted(infilter) + " ") + "--convert-to " +
          quoted(to) + " --outdir " + quoted(out_dir) + " " + quoted(path));
  // soffice answers 0 whatever happened; its failures begin with "Error".
  if (r.status != 0 || r.out.find("Error") != std::string::npos ||
      r.err.find("Error") != std::string::npos) {
    *error = "soffice: " + r.out + r.err;
    return false;
  }
  return true;
}
