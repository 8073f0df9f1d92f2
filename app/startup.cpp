#include "app/startup.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/paths.hpp"
#include "core/error_trap.hpp"
#include "core/settings.hpp"
#include "core/version.hpp"
#include "formats/format_table.hpp"
#include "formats/sylk_index.hpp"
#include "macro/player.hpp"
#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "storage/buffered_file.hpp"
#include "storage/output_file.hpp"
#include "storage/vmem.hpp"
#include "support/charset.hpp"
#include "support/format.hpp"
#include "support/options.hpp"
#include "ui/message_line.hpp"
#include "ui/window.hpp"

namespace {

// The options of the program; each format's option follows, in the order of
// the format table.
// No name of the encoding options begins with the name of an earlier entry
// or is the beginning of a later one, so none takes another's place.
constexpr const char* kOptionSpec =
    "tasmania,mono,bw,color,dos,bios,hdwr,h*,t*,nm,pl#,utf8,8bit,cp1252,latin1";

// A format option with an optional character ("csv?") stores the character,
// 0 when none; the others store 1 or their number. So an optional character
// is given when the value is not negative, the others when it is not 0.
bool takes_character(const FormatRow& row) {
  const std::string_view option = row.option;
  return !option.empty() && option.back() == '?';
}

// One target per entry of the specification, in its order.
struct Options {
  int16_t tasmania = 0, mono = 0, bw = 0, color = 0, dos = 0, bios = 0, hdwr = 0;
  const char* help = nullptr;
  const char* scratch = nullptr;
  int16_t nm = 0, pl = -1;
  int16_t utf8 = 0, eight_bit = 0, cp1252 = 0, latin1 = 0;
  int16_t format[kFormatCount] = {};
};

// Parses the options into `o`; argc and argv are left at the first argument
// not consumed.
void read_options(int& argc, char**& argv, Options& o) {
  std::string spec = kOptionSpec;
  std::vector<OptionTarget> targets = {&o.tasmania, &o.mono, &o.bw,        &o.color,   &o.dos,
                                       &o.bios,     &o.hdwr, &o.help,      &o.scratch, &o.nm,
                                       &o.pl,       &o.utf8, &o.eight_bit, &o.cp1252,  &o.latin1};
  for (const FormatRow& row : kFormatTable) {
    int16_t& value = o.format[static_cast<int>(row.code)];
    value = takes_character(row) ? -1 : 0;
    spec += ',';
    spec += row.option;
    targets.emplace_back(&value);
  }
  parse_options(argc, argv, spec, std::span<const OptionTarget>(targets));
}

// What `trawlex --help` prints.
constexpr const char* kUsage =
    "Usage: trawlex [options] [report-file]\n"
    "       trawlex [options] @macro [parameter ...]\n"
    "Takes clean tables of data out of printed reports: a full-screen program\n"
    "for a terminal of at least 80 columns by 25 lines.\n"
    "\n"
    "Options (numbers and characters glued: -pl60, -csv;, -fxl80):\n"
    "  -flt -wks -dif -slk -dbf  the Report File's format (flat print-out by default)\n"
    "  -csv[C]                   delimited by C (a comma by default)\n"
    "  -fxlN                     fixed-length records of N bytes\n"
    "  -plN                      N lines a page; 0 makes the whole file one page\n"
    "  -utf8 -8bit               read the Report File as UTF-8, or in the 8-bit\n"
    "                            code page (by default found from the file)\n"
    "  -cp1252 -latin1           the 8-bit code page is Windows-1252, not 437\n"
    "  -mono -bw -color          monochrome, black-and-white or colour\n"
    "  -dos                      write the screen as plain ANSI sequences\n"
    "  -hdwr -bios               send only the cells that changed (the default)\n"
    "  -nm                       no mouse\n"
    "  -h FILE                   the help file\n"
    "  -t PREFIX                 the start of the scratch files' names\n"
    "  --                        ends the options\n"
    "  --help, --version         this text, the version\n"
    "\n"
    "In the program F10 shows help in every menu; Esc takes back a step, F9 in\n"
    "a main menu leaves. See also: man trawlex.\n";

// A first argument that is exactly "--help" or "--version" answers on
// standard output and ends the program. No option of the specification
// begins with "-", so the option parser would take either as the Report
// File's name: no option is read otherwise than before.
void answer_info_request(int argc, char** argv) {
  if (argc < 2) return;
  const std::string_view arg = argv[1];
  if (arg == "--help") {
    std::fputs(kUsage, stdout);
  } else if (arg == "--version") {
    std::printf("%s %s\n", kProgramName, kVersionText);
  } else {
    return;
  }
  std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

bool cleaned_up = false;

// The terminating signals end the program through what of the exit handler
// is async-signal-safe: the terminal is put back, the scratch files this run
// made go, and so does an output file not yet complete; then the signal is
// raised again with its default action, so that the parent sees how the
// program ended.
void on_terminating_signal(int sig) {
  screen_dump_at_exit();
  terminal_restore();
  bf_unlink_created();
  sylk_index_remove();
  output_file_remove_pending();
  remove_scratch_dir();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_terminating_signal;
  sigemptyset(&sa.sa_mask);
  // SIGPIPE: a batch run whose log reader went away (trawlex ... 2>&1 | head).
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) ::sigaction(sig, &sa, nullptr);
}

// The detail of "can't create tmp file ": the path and why.
std::string scratch_failure(const std::string& path, int error) {
  if (error == EEXIST) {
    return path + (bf_in_use(path.c_str()) ? ": in use by another running Trawlex"
                                           : ": a file of that name exists");
  }
  return path + ": " + std::strerror(error);
}

// Applies the display, output and mouse options to the settings.
void apply_settings(const Options& o) {
  display_mode = o.color ? 1 : o.bw ? 2 : o.mono ? 0 : -1;
  output_method = o.hdwr ? 1 : o.dos ? 2 : 0;
  no_mouse = o.nm;
}

// Applies the encoding options: -8bit over -utf8; -cp1252 and -latin1 name
// the same 8-bit page.
void apply_encoding(const Options& o, EncodingChoice& choice) {
  choice.force = o.eight_bit ? EncodingChoice::Force::EightBit
                 : o.utf8    ? EncodingChoice::Force::Utf8
                             : EncodingChoice::Force::Detect;
  choice.page = o.cp1252 || o.latin1 ? CodePage::Cp1252 : CodePage::Cp437;
}

// Applies the format options to the Report File's descriptor.
void apply_format(const Options& o, ReportDescriptor& d) {
  // The last format option given, in table order, chooses the format; a
  // page length not given becomes the format's.
  int page_length = o.pl;
  d.format = ReportFormat::Flat;
  for (const FormatRow& row : kFormatTable) {
    const int16_t value = o.format[static_cast<int>(row.code)];
    if (takes_character(row) ? value < 0 : value == 0) continue;
    d.format = row.code;
    if (page_length < 0) page_length = row.default_page_length;
    switch (row.reader.setting) {
      case ReportSetting::None:
        break;
      case ReportSetting::Delimiter:
        d.delimiter = value ? static_cast<char>(value) : ',';
        break;
      case ReportSetting::RecordLength:
        d.record_length = static_cast<uint16_t>(value);
        break;
    }
  }
  d.page_length = static_cast<int16_t>(page_length);
}

}  // namespace

void startup_fail(const char* message, const char* detail) {
  fmt_print_stderr("%p: %p%p\r\n", kProgramName, message, detail ? detail : "");
  std::exit(1);
}

void exit_cleanup() {
  if (cleaned_up) return;
  cleaned_up = true;
  cursor_park();
  keyboard_restore();
  screen_dump_at_exit();
  screen_restore();
  terminal_restore();
  app_release_files();
  output_file_remove_pending();
  remove_scratch_dir();
}

void startup(int argc, char** argv) {
  answer_info_request(argc, argv);
  fmt_print_stderr("\r\n");

  Options o;
  read_options(argc, argv, o);
  apply_settings(o);
  build_paths(o.help, o.scratch);

  std::atexit(exit_cleanup);
  install_signal_handlers();
  platform_init();
  // Someone at a terminal whose output goes elsewhere (`trawlex r.prn | tee
  // log`) would otherwise see no screen and their keys echoed.
  if (headless() && isatty(STDIN_FILENO) == 1) {
    fmt_print_stderr(
        "trawlex: standard output is not a terminal, so this run is headless: no screen is drawn "
        "and keys are read from standard input\n");
  }

  AppConfig config;
  config.scratch_path = scratch_path;
  config.vmem_path = vmem_path;
  config.sylk_index_path = sylk_index_path;
  config.mouse = true;
  config.keyboard = true;
  switch (app_init(config)) {
    case AppStart::Ok:
      break;
    case AppStart::NoBuffers:
      startup_fail("not enough memory", nullptr);
    case AppStart::NoScratch:
      startup_fail("can't create tmp file ", scratch_failure(scratch_path, errno).c_str());
    case AppStart::NoStoreFile:
      startup_fail("can't create tmp file ", scratch_failure(vmem_path, errno).c_str());
    case AppStart::NoStore:
      startup_fail("can't initialize virtual memory", nullptr);
  }
  App& a = app();
  apply_format(o, a.report_file.descriptor);
  apply_encoding(o, a.report_file.encoding_choice);

  draw_all();
  area_set_cursor(a.areas, 0, 0);
  cursor_set(8, 2);

  if (argc > 0 && argv[0][0] == '@') {
    if (macro_execute_command_line(argc, argv)) memory_page_clear(a.report_file);
  } else if (argc > 0) {
    report_open_command_line(a.report, argv[0]);
  }

  draw_report_view(a.report);
  message_clear();
  app_tell_notices();
  report_make_current();
}
