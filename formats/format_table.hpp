#pragma once
// The format table: one row for each of the seven file formats, holding all
// that the rest of the program needs of a format, input and output alike.
// A format is one file of its own (its reader pair and its writer, e.g.
// formats/csv.cpp) plus its row here; nothing else names a format.
//
// Who reads the rows:
//   - start-up: the command-line option and its setting (app/startup.cpp);
//     the reader rows are installed into the page store (report/);
//   - the menus: the In and Out keys, their labels and help texts
//     (app/menu_table.cpp);
//   - the input dialog: the name, the default page length, the setting to
//     ask for, the input journal line (formats/input_dialog.cpp);
//   - the status text: the status name and the setting (report/);
//   - the output dialog: the name, the extra questions, the output journal
//     line, the writer (formats/output_dialog.cpp).

#include "formats/csv.hpp"
#include "formats/dbf.hpp"
#include "formats/dif.hpp"
#include "formats/flat.hpp"
#include "formats/output_writer.hpp"
#include "formats/sylk.hpp"
#include "formats/wks.hpp"
#include "report/report_file.hpp"
#include "ui/journal.hpp"

// What the output dialog asks besides the file name, for a format.
enum class OutputQuestions : uint8_t {
  None,
  RecordLength,  // "Record length (default=%i): " after the replace question
  Delimiter,     // "Field delimiter (default=,): " after the replace question
  Dbase,         // "dBASE II (2) or dBASE III (3): " before, and append/replace/create
};

struct FormatRow {
  ReportFormat code;
  // The command-line option (an option parser entry): its marker gives the
  // value of the format's setting ("?" a delimiter, "#" a record length).
  const char* option;
  // The name in the dialogs' prompts.
  const char* name;
  // The key (1..9, for F1..F9) of the format's command in the In and Out
  // menus, its label there and the help texts.
  int menu_key;
  const char* label;
  const char* input_help;
  const char* output_help;
  // The journal word of both commands, and the layouts of the arguments of
  // the input line (file name, page length, the setting) and of the output
  // line (the region, the file name, the answers to the extra questions).
  JournalKind journal;
  const char* input_journal;
  const char* output_journal;
  // The page length a file of the format starts with: -1 (66 lines, and
  // form feeds in Flat) or 0 (one page).
  int default_page_length;
  // The page store's row: status name, setting, page scanner, line reader.
  ReaderRow reader;
  OutputQuestions output_questions;
  OutputWriter writer;
};

// Indexed by ReportFormat.
inline constexpr FormatRow kFormatTable[kFormatCount] = {
    {
        .code = ReportFormat::Flat,
        .option = "flt",
        .name = "ASCII (Flat)",
        .menu_key = 1,
        .label = "Flt:1  ",
        .input_help = "Flat: Display an ASCII (Flat) format file",
        .output_help = "Flat: Save data in ASCII (Flat) format",
        .journal = JournalKind::Flt,
        .input_journal = "%p %i",
        .output_journal = "%i %i %i %i %p",
        .default_page_length = -1,
        .reader = {.status_name = "flat",
                   .setting = ReportSetting::None,
                   .scan = flat_page_scan,
                   .read = flat_line_read,
                   .starts = flat_page_starts,
                   .text_in_bytes = true},
        .output_questions = OutputQuestions::None,
        .writer = flat_write,
    },
    {
        .code = ReportFormat::Wks,
        .option = "wks",
        .name = "Lotus (WKS)",
        .menu_key = 3,
        .label = "Wks:3  ",
        .input_help = "WKS: Display a Lotus (WKS, WK1, WRK, WK1) format file",
        .output_help = "WKS: Save data in Lotus (WKS) format",
        .journal = JournalKind::Wks,
        .input_journal = "%p %i",
        .output_journal = "%i %i %i %i %p",
        .default_page_length = 0,
        .reader = {.status_name = "wks",
                   .setting = ReportSetting::None,
                   .scan = wks_page_scan,
                   .read = wks_line_read},
        .output_questions = OutputQuestions::None,
        .writer = wks_write,
    },
    {
        .code = ReportFormat::Dif,
        .option = "dif",
        .name = "Data Interchange (DIF)",
        .menu_key = 5,
        .label = "Dif:5  ",
        .input_help = "DIF: Display a Data Interchange (DIF) format file",
        .output_help = "DIF: Save data in Data Interchange (DIF) format",
        .journal = JournalKind::Dif,
        .input_journal = "%p %i",
        .output_journal = "%i %i %i %i %p",
        .default_page_length = 0,
        .reader = {.status_name = "dif",
                   .setting = ReportSetting::None,
                   .scan = dif_page_scan,
                   .read = dif_line_read},
        .output_questions = OutputQuestions::None,
        .writer = dif_write,
    },
    {
        .code = ReportFormat::Csv,
        .option = "csv?",
        .name = "Delimited (CSV)",
        .menu_key = 7,
        .label = "Csv:7  ",
        .input_help = "CSV: Display a delimited (CSV) format file",
        .output_help = "CSV: Save data in delimited (CSV) format",
        .journal = JournalKind::Csv,
        .input_journal = "%p %i %ac",
        .output_journal = "%i %i %i %i %p %ac",
        .default_page_length = 0,
        .reader = {.status_name = "csv",
                   .setting = ReportSetting::Delimiter,
                   .scan = csv_page_scan,
                   .read = csv_line_read},
        .output_questions = OutputQuestions::Delimiter,
        .writer = csv_write,
    },
    {
        .code = ReportFormat::Sylk,
        .option = "slk",
        .name = "Microsoft (SYLK)",
        .menu_key = 9,
        .label = "Slk:9  ",
        .input_help = "SYLK: Display a Microsoft SYLK format file",
        .output_help = "SYLK: Save data in Microsoft (SYLK) format",
        .journal = JournalKind::Slk,
        .input_journal = "%p %i",
        .output_journal = "%i %i %i %i %p",
        .default_page_length = 0,
        .reader = {.status_name = "sylk",
                   .setting = ReportSetting::None,
                   .scan = sylk_page_scan,
                   .read = sylk_line_read},
        .output_questions = OutputQuestions::None,
        .writer = sylk_write,
    },
    {
        .code = ReportFormat::Fixed,
        .option = "fxl#",
        .name = "Fixed-length",
        .menu_key = 2,
        .label = "Fxl:2  ",
        .input_help = "Fixed-length: Display a Fixed-length format file",
        .output_help = "Fixed-length: Save data in Fixed-length format",
        .journal = JournalKind::Fxl,
        .input_journal = "%p %i %i",
        .output_journal = "%i %i %i %i %p %i",
        .default_page_length = 0,
        .reader = {.status_name = "fixed",
                   .setting = ReportSetting::RecordLength,
                   .scan = flat_page_scan,
                   .read = flat_line_read,
                   .starts = flat_page_starts,
                   .text_in_bytes = true},
        .output_questions = OutputQuestions::RecordLength,
        .writer = fixed_write,
    },
    {
        .code = ReportFormat::Dbf,
        .option = "dbf",
        .name = "dBASE (DBF)",
        .menu_key = 4,
        .label = "Dbf:4  ",
        .input_help = "DBF: Display a dBASE (DBF) format file",
        .output_help = "DBF: Save data in dBASE (DBF) format",
        .journal = JournalKind::Dbf,
        .input_journal = "%p %i",
        .output_journal = "%i %i %i %i %p %i %ac",
        .default_page_length = 0,
        .reader = {.status_name = "dbf",
                   .setting = ReportSetting::None,
                   .scan = dbf_page_scan,
                   .read = dbf_line_read},
        .output_questions = OutputQuestions::Dbase,
        .writer = dbf_write,
    },
};

// The row of a format.
constexpr const FormatRow& format_row(ReportFormat format) {
  return kFormatTable[static_cast<int>(format)];
}

// The index in kFormatTable of the format whose command is key `menu_key`
// (1..9) of the In and Out menus, or -1 for a key without one. (An index,
// not a pointer: GCC's UBSan builds refuse comparing pointers in constant
// expressions.)
constexpr int format_at_menu_key(int menu_key) {
  for (int k = 0; k < kFormatCount; ++k) {
    if (kFormatTable[k].menu_key == menu_key) return k;
  }
  return -1;
}

// The format of an In or Out menu key (its key code F1..F9).
// Requires: the key has a format.
const FormatRow& format_of_key(int key_code);
