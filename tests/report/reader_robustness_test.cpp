// Random and damaged files opened as the Report File in every text format
// (Flat with three page lengths, Fixed-length with several record lengths,
// CSV, DIF and SYLK with three page lengths each) and paged from the first page to the last, every
// line fetched: the readers must not crash or hang, no line may exceed 2000 characters, the page
// store's invariants must hold and the file must stay as it was. The files come from fixed seeds,
// so a failure is repeatable.

#include <cctype>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "formats/format_table.hpp"
#include "report_fixture.hpp"
#include "screen/input_hooks.hpp"
#include "screen/keyboard.hpp"
#include "tests/harness/harness.hpp"

namespace {

using Bytes = std::string;

// Every helper draws from the one engine, so a file depends on the order and number of draws: an
// extra draw in a generator changes all that follows it for the same seed. The standard leaves the
// distribution's algorithm to the library, so a seed repeats its file only with the same standard
// library.
class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}
  // Both ends are included, and lo must not exceed hi; callers that derive hi from a size have to
  // rule out an empty string first.
  int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // The draw is 0 to 99, so 0 percent never holds and 100 always does.
  bool chance(int percent) { return range(0, 99) < percent; }
  char byte() { return static_cast<char>(range(0, 255)); }
  // A byte that matters to some reader more often than chance would give.
  char special() {
    // A list of single characters, not a string literal: sizeof then counts exactly the 12
    // entries, with the NUL among them and no terminator added.
    static const char kBytes[] = {'\n', '\r', '\f', '\0',   '\t', '"',
                                  '\'', ',',  ' ',  '\x1a', 'a',  '1'};
    return kBytes[range(0, static_cast<int>(sizeof kBytes) - 1)];
  }

 private:
  std::mt19937 rng_;
};

// A CSV-like and report-like text to damage.
Bytes well_formed(Gen& g) {
  Bytes b;
  const int lines = g.range(50, 400);
  for (int i = 0; i < lines; ++i) {
    const int fields = g.range(1, 12);
    for (int f = 0; f < fields; ++f) {
      // Commas and runs of three spaces are mixed within a line, so the same text has fields for a
      // CSV reader and gaps for column detection.
      if (f > 0) b += g.chance(50) ? "," : "   ";
      if (g.chance(30))
        b += "\"" + std::string(static_cast<size_t>(g.range(0, 20)), 'q') + "\"";
      else
        b += std::to_string(g.range(0, 1000000));
    }
    b += g.chance(50) ? "\r\n" : "\n";
    if (g.chance(5)) b += "\f";
  }
  return b;
}

// Low byte first, and only the low 16 bits are kept: 0x0406 becomes the bytes 06 04.
std::string le16(int w) {
  return {static_cast<char>(w & 0xFF), static_cast<char>((w >> 8) & 0xFF)};
}

// A worksheet: widths, then rows of numbers and labels of every kind.
Bytes worksheet(Gen& g) {
  // The length word is taken from the body, so the records agree with their lengths until
  // mutated() damages them. The longest body built here is a label of 5 + 1 + 300 + 1 = 307 bytes,
  // well within 16 bits.
  auto record = [](int opcode, const Bytes& body) {
    return le16(opcode) + le16(static_cast<int>(body.size())) + body;
  };
  Bytes b = record(0, le16(0x0406)) + record(6, Bytes(8, '\0'));
  for (int c = 0; c < 20; ++c)
    b += record(8, le16(c) + Bytes(1, static_cast<char>(g.range(0, 255))));
  const int rows = g.range(10, 300);
  for (int r = 0; r < rows; ++r) {
    // The limit is drawn again before each cell. Column 0 always passes, since the least draw is
    // 1; column 11 needs a draw of 12, so long rows are rare.
    for (int c = 0; c < g.range(1, 12); ++c) {
      const Bytes where = Bytes(1, static_cast<char>(g.byte())) + le16(c) + le16(r);
      Bytes value(8, '\0');
      // All eight bytes are drawn whatever record follows, though the two-byte number uses just
      // the first two and the label none.
      for (char& v : value) v = g.byte();
      switch (g.range(0, 3)) {
        case 0:
          b += record(14, where + value);
          break;
        case 1:
          b += record(13, where + value.substr(0, 2));
          break;
        case 2:
          b += record(16, where + value + "formula");
          break;
        default:
          b += record(15, where + Bytes(1, "'\"^\\"[g.range(0, 3)]) +
                              Bytes(static_cast<size_t>(g.range(0, 300)), 'L') + Bytes(1, '\0'));
      }
    }
  }
  return b + record(1, "");
}

// A dBASE III table of fields of every type.
Bytes table(Gen& g) {
  const int fields = g.range(1, 40);
  Bytes descriptors;
  // Starts at 1 for the deletion mark that precedes the fields in each record.
  int length = 1;
  for (int f = 0; f < fields; ++f) {
    Bytes d(32, '\0');
    d.replace(0, 5, "FIELD");
    d[11] = "CNLDM"[g.range(0, 4)];
    d[16] = static_cast<char>(g.range(0, 255));
    // The cast matters where char is signed: a length byte of 200 would otherwise add -56. At most
    // the sum is 1 + 40 * 255 = 10201, which fits the header's 16-bit word.
    length += static_cast<uint8_t>(d[16]);
    descriptors += d;
  }
  const int records = g.range(0, 400);
  Bytes b(32, '\0');
  b[0] = 3;
  // The record count is a 32-bit field; with 400 records at most, its upper two bytes can stay
  // zero.
  b.replace(4, 2, le16(records));
  // The header's own 32 bytes, 32 for each field and 1 for the CR that ends the descriptors: 3
  // fields give 129.
  b.replace(8, 2, le16(32 * fields + 33));
  b.replace(10, 2, le16(length));
  b += descriptors + "\r";
  for (int r = 0; r < records; ++r) {
    b += g.chance(10) ? '*' : ' ';
    // Starts at 1 because the deletion mark has already taken the record's first byte.
    for (int k = 1; k < length; ++k) b += g.chance(50) ? static_cast<char>('0' + k % 10) : g.byte();
  }
  return b + "\x1a";
}

// A DIF file and a SYLK file to damage: numbers and strings with quotes,
// semicolons and doubled quotes, rows of varying length, CR LF or LF.
Bytes dif_like(Gen& g) {
  // Chosen once, so an undamaged file has the same line end throughout.
  const char* eol = g.chance(50) ? "\r\n" : "\n";
  auto line = [&](const std::string& text) { return text + eol; };
  // Each header item takes three lines: topic, numbers, string. The counts 6 and 99 are fixed,
  // whatever number of values and tuples is written below, so they seldom match the data.
  Bytes b = line("TABLE") + line("0,1") + line("\"t\"") + line("VECTORS") + line("0,6") +
            line("\"\"") + line("TUPLES") + line("0,99") + line("\"\"") + line("DATA") +
            line("0,0") + line("\"\"");
  const int tuples = g.range(1, 300);
  for (int t = 0; t < tuples; ++t) {
    b += line("-1,0") + line("BOT");
    // Zero is allowed: such a tuple has its BOT and no values.
    const int values = g.range(0, 8);
    for (int v = 0; v < values; ++v) {
      if (g.chance(50)) {
        b += line("0," + std::to_string(g.range(-100000, 100000))) +
             line(g.chance(90) ? "V" : "TRUE");
      } else {
        b += line("1,0") +
             line(g.chance(20) ? "\"say \"\"hi\"\"\""
                               : "\"" + Bytes(static_cast<size_t>(g.range(0, 30)), 'q') + "\"");
      }
    }
  }
  return b + line("-1,0") + line("EOD");
}

Bytes sylk_like(Gen& g) {
  Bytes b = "ID;PTest\r\n";
  if (g.chance(50))
    b += "F;W1 3 " + std::to_string(g.range(0, 40)) + "\r\nF;DG0G" +
         std::to_string(g.range(0, 30)) + "\r\n";
  int row = 1;
  const int cells = g.range(1, 2000);
  for (int c = 0; c < cells; ++c) {
    // The row only moves forward, by up to 40 at a time, which leaves gaps. The columns are drawn
    // freely, so within a row they can go backwards or name the same cell twice.
    if (g.chance(10)) row += g.range(1, 40);
    b += "C;Y" + std::to_string(row) + ";X" + std::to_string(g.range(1, 60)) + ";K";
    // The label holds both of the format's escapes: a doubled semicolon inside a field and a
    // doubled quote inside a string.
    b += g.chance(50) ? std::to_string(g.range(-9999, 9999)) : "\"a;;b\"\"c\"";
    b += g.chance(20) ? ";ETRUE()\n" : "\r\n";
  }
  return b + "E\r\n";
}

// Random damage: flipped, inserted, deleted and repeated bytes.
Bytes mutated(Gen& g, Bytes b) {
  const int edits = g.range(1, 60);
  // Erasing or truncating at position 0 can empty the string, and the next draw would then ask for
  // range(0, -1); the loop ends there instead.
  for (int e = 0; e < edits && !b.empty(); ++e) {
    const size_t at = static_cast<size_t>(g.range(0, static_cast<int>(b.size()) - 1));
    switch (g.range(0, 4)) {
      case 0:
        b[at] = g.byte();
        break;
      case 1:
        b.insert(at, 1, g.special());
        break;
      case 2:
        b.erase(at, static_cast<size_t>(g.range(1, 50)));
        break;
      case 3:
        // Repeats up to 3000 bytes in front of themselves; substr stops at the end of the string
        // and returns a copy, so the insert does not read from the string it is shifting.
        b.insert(at, b.substr(at, static_cast<size_t>(g.range(1, 3000))));
        break;
      default:
        // Later edits work on what is left before the cut.
        b.resize(at);
        break;  // truncated
    }
  }
  return b;
}

struct FileCase {
  const char* name;
  std::function<Bytes(Gen&)> make;
};

// Built on the first call, because the test registration below asks for its size during static
// initialization. A test's parameter is an index into this list.
const std::vector<FileCase>& file_cases() {
  static const std::vector<FileCase> cases = {
      {"random bytes",
       [](Gen& g) {
         Bytes b(static_cast<size_t>(g.range(1, 40000)), '\0');
         for (char& c : b) c = g.byte();
         return b;
       }},
      {"bytes that readers act on",
       [](Gen& g) {
         Bytes b(static_cast<size_t>(g.range(1, 40000)), '\0');
         for (char& c : b) c = g.chance(70) ? g.special() : g.byte();
         return b;
       }},
      {"huge lines",
       [](Gen& g) {
         Bytes b;
         // Lengths just below, at and just above the limit of 2000 characters, then far beyond it.
         for (const int n : {1999, 2000, 2001, 2002, 4000, g.range(100000, 300000)}) {
           for (int i = 0; i < n; ++i) b += g.chance(5) ? '\t' : static_cast<char>('a' + i % 26);
           b += g.chance(50) ? "\r\n" : "\n";
         }
         b += Bytes(static_cast<size_t>(g.range(2000, 5000)), 'z');  // the last, no line end
         return b;
       }},
      {"many form feeds",
       [](Gen& g) {
         Bytes b;
         const int n = g.range(3000, 12000);
         // Of 100 draws about 90 give a bare form feed, 5 a one-letter page and 5 a line end, so
         // the page count comes close to the byte count that page_through() allows for.
         for (int i = 0; i < n; ++i) b += g.chance(90) ? "\f" : g.chance(50) ? "x\f" : "\r\n";
         return b;
       }},
      {"NULs",
       [](Gen& g) {
         Bytes b(static_cast<size_t>(g.range(1, 20000)), '\0');
         for (char& c : b) {
           if (g.chance(2)) c = '\n';
         }
         return b;
       }},
      {"CR-only line ends",
       [](Gen& g) {
         Bytes b;
         const int n = g.range(100, 3000);
         for (int i = 0; i < n; ++i) b += "line " + std::to_string(i) + ",\"f\"\r";
         return b;
       }},
      {"unclosed quotes",
       [](Gen& g) {
         Bytes b;
         const int n = g.range(10, 500);
         for (int i = 0; i < n; ++i) {
           b += g.chance(50) ? "\"open," : "a,\"b\"\"";
           // After an open quote, a run of quotes closes the field if its count is odd and leaves
           // it open if even: 3 are one doubled quote and a closing one, 4 are two doubled quotes.
           b += Bytes(static_cast<size_t>(g.range(0, 30)), g.chance(50) ? '"' : ',');
           b += "\n";
         }
         b += "\"never closed";
         return b;
       }},
      {"2000 and more fields",
       [](Gen& g) {
         Bytes b;
         for (const int fields : {1999, 2000, 2001, g.range(2500, 6000)}) {
           // One digit per field, so 2000 fields make a line of 3999 characters, past the line
           // limit as well.
           for (int f = 0; f < fields; ++f) b += (f ? "," : "") + std::to_string(f % 10);
           b += "\r\n";
         }
         b += Bytes(static_cast<size_t>(g.range(2000, 9000)), ',') + "\n";
         return b;
       }},
      {"very long quoted fields",
       [](Gen& g) {
         Bytes b;
         for (int i = 0; i < 6; ++i) {
           b += "1,\"" + Bytes(static_cast<size_t>(g.range(1990, 20000)), 'Q') + "\",2\n";
           // With an even count between the outer quotes the field closes on its line; with an odd
           // count the last quote pairs up and the field runs on into the next line.
           b += "\"" + Bytes(static_cast<size_t>(g.range(500, 3000)), '"') + "\"\n";
         }
         return b;
       }},
      {"damaged report", [](Gen& g) { return mutated(g, well_formed(g)); }},
      {"damaged worksheet", [](Gen& g) { return mutated(g, worksheet(g)); }},
      {"damaged table", [](Gen& g) { return mutated(g, table(g)); }},
      {"damaged DIF", [](Gen& g) { return g.chance(20) ? dif_like(g) : mutated(g, dif_like(g)); }},
      {"damaged SYLK",
       [](Gen& g) { return g.chance(20) ? sylk_like(g) : mutated(g, sylk_like(g)); }},
  };
  return cases;
}

// For Flat, a page length of -1 means the default of 66 lines with form feeds ending pages too,
// and 0 means no page length. The record length is 0 except for Fixed.
struct FormatCase {
  const char* name;
  ReportFormat format;
  int page_length;
  int record_length;
};

// Every generated file is opened in all of these formats, not just the one it resembles. Record
// lengths 2000 and 2001 lie on either side of the line limit.
const FormatCase kFormats[] = {
    {"Flat", ReportFormat::Flat, -1, 0},         {"Flat -pl0", ReportFormat::Flat, 0, 0},
    {"Flat -pl7", ReportFormat::Flat, 7, 0},     {"Fxl 1", ReportFormat::Fixed, -1, 1},
    {"Fxl 7", ReportFormat::Fixed, 3, 7},        {"Fxl 80", ReportFormat::Fixed, -1, 80},
    {"Fxl 2000", ReportFormat::Fixed, 0, 2000},  {"Fxl 2001", ReportFormat::Fixed, -1, 2001},
    {"Fxl 4099", ReportFormat::Fixed, 2, 4099},  {"CSV", ReportFormat::Csv, -1, 0},
    {"CSV -pl0", ReportFormat::Csv, 0, 0},       {"DIF", ReportFormat::Dif, 0, 0},
    {"DIF -pl7", ReportFormat::Dif, 7, 0},       {"DIF default", ReportFormat::Dif, -1, 0},
    {"SYLK", ReportFormat::Sylk, 0, 0},          {"SYLK -pl7", ReportFormat::Sylk, 7, 0},
    {"SYLK default", ReportFormat::Sylk, -1, 0}, {"WKS", ReportFormat::Wks, -1, 0},
    {"WKS -pl0", ReportFormat::Wks, 0, 0},       {"WKS -pl7", ReportFormat::Wks, 7, 0},
    {"DBF", ReportFormat::Dbf, -1, 0},           {"DBF -pl0", ReportFormat::Dbf, 0, 0},
    {"DBF -pl3", ReportFormat::Dbf, 3, 0},
};

const uint32_t kSeeds[] = {11, 12, 13};

// The damaged files' alerts wait for no key.
class ReaderRobustness : public ReportTest, public ::testing::WithParamInterface<size_t> {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    record_alerts();
  }
};

// Pages through the whole Report File of `size` bytes; answers the number
// of pages. Every page but the last begins with a byte of its own, so there
// are at most size + 1.
int page_through(const std::string& what, size_t size) {
  // The extra one covers the empty file, which still has one page.
  const int most = static_cast<int>(size) + 1;
  int page = 0;
  // The bound turns endless paging into a failure. For 3 bytes `most` is 4: pages 0 to 3 may exist
  // and the loop breaks at 4, but if page 4 exists too, the count reaches 5 and the check after
  // the loop fails.
  for (; page < most + 1; ++page) {
    bool exists = false;
    const int raised = run_protected([&] { exists = load_page(app().report_file, page); });
    if (raised != 0) {
      ADD_FAILURE() << what << ": page " << page + 1 << " raised " << raised;
      return page;
    }
    if (!exists) break;
    EXPECT_LE(app().report_file.page.width, kLineMax) << what << ", page " << page + 1;
    for (int l = 0; l < app().report_file.page.lines; ++l) {
      std::string_view text;
      const int code =
          run_protected([&] { text = fetch_line(app().report_file, page, l, 0, kLineMax - 1); });
      EXPECT_EQ(code, 0) << what << ", page " << page + 1 << " line " << l + 1;
      EXPECT_LE(text.size(), static_cast<size_t>(kLineMax))
          << what << ", page " << page + 1 << " line " << l + 1;
      // One bad line is enough: going on could report the same fault for thousands of lines.
      if (code != 0 || text.size() > static_cast<size_t>(kLineMax)) return page;
    }
    // A window at the right end of the line.
    if (app().report_file.page.lines > 0) {
      // The columns asked for are 1990 to 1999, both included, hence at most 10 characters.
      std::string_view tail;
      EXPECT_EQ(run_protected([&] {
                  tail = fetch_line(app().report_file, page, app().report_file.page.lines - 1, 1990,
                                    kLineMax - 1);
                }),
                0);
      EXPECT_LE(tail.size(), 10u);
    }
  }
  EXPECT_LE(page, most) << what << ": more pages than bytes";
  // The value stays -1 until a scan has met the end of the file.
  EXPECT_GE(app().report_file.descriptor.last_page_lines, 0) << what << ": the end was reached";
  return page;
}

TEST_P(ReaderRobustness, EveryFormatPagesThroughTheFile) {
  const FileCase& file = file_cases()[GetParam()];
  // A key for each message about a damaged worksheet or table, typed when
  // the message waits for one.
  const auto macro_executing = input_hooks().macro_executing;
  // A lambda without captures, because the hook is a plain function pointer.
  input_hooks().macro_executing = [] {
    input_inject("x", 1);
    return 0;
  };
  // The hooks outlive this test, and a failed ASSERT returns from the middle of the loops; the
  // destructor puts the old hook back on every way out.
  struct Restore {
    int (*hook)();
    ~Restore() { input_hooks().macro_executing = hook; }
  } restore{macro_executing};
  for (const uint32_t seed : kSeeds) {
    Gen g(seed);
    // Made once per seed, so all formats read identical bytes.
    const Bytes bytes = file.make(g);
    for (const FormatCase& f : kFormats) {
      const std::string what = std::string(file.name) + " (seed " + std::to_string(seed) + ", " +
                               std::to_string(bytes.size()) + " bytes) as " + f.name;
      ASSERT_EQ(open_bytes(bytes, f.format, f.page_length, f.record_length), 0) << what;
      (void)page_through(what, bytes.size());
      EXPECT_EQ(report_check(app().report_file), "") << what;
      EXPECT_EQ(ix_check(app().report_file.line_index), "") << what;
      // Back to the first page: its lines are indexed already.
      EXPECT_TRUE(load(0)) << what;
      EXPECT_EQ(read_file(path("report.prn")), bytes) << what << ": the file is never written";
      // A fatal failure inside a called helper ends only that helper, so it has to be asked for
      // here to stop the remaining formats.
      if (HasFatalFailure()) return;
    }
  }
}

// The test framework accepts only letters, digits and underscores in a parameter's name, so
// "CR-only line ends" becomes "CRonlylineends". The names must still differ once stripped.
std::string case_name(const ::testing::TestParamInfo<size_t>& info) {
  std::string name;
  for (const char c : std::string(file_cases()[info.param].name)) {
    if (isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

// The range excludes its end, so a new entry in file_cases() gets its test without a change here.
INSTANTIATE_TEST_SUITE_P(Files, ReaderRobustness, ::testing::Range<size_t>(0, file_cases().size()),
                         case_name);

// The files other programs wrote (tests/fixtures/interop, with their origin
// and licences) open in their format and page through to the end like any
// Report File, with the format's default page length.
class InteropSamples : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    record_alerts();
  }
};

TEST_F(InteropSamples, EachOpensInItsFormatAndPagesThrough) {
  struct Sample {
    const char* file;
    ReportFormat format;
  };
  const Sample samples[] = {
      {"wks/quattro-write_L1.wks", ReportFormat::Wks},
      {"wks/quattro9-crlfq9.wks", ReportFormat::Wks},
      {"wks/works4-crlfw4_2.wks", ReportFormat::Wks},
      {"wk1/quattro-write_L2.wk1", ReportFormat::Wks},
      {"wk1/lotus123r9-CRLFR9.wk1", ReportFormat::Wks},
      {"dif/quattro-write.dif", ReportFormat::Dif},
      {"dif/wps-write.dif", ReportFormat::Dif},
      {"sylk/quattro-write.slk", ReportFormat::Sylk},
      {"dbf/wps-write.dbf", ReportFormat::Dbf},
      {"dbf/gps-dbase_03.dbf", ReportFormat::Dbf},
      {"dbf2/dbase2-dbase_02.dbf", ReportFormat::Dbf},
  };
  for (const Sample& sample : samples) {
    const std::string what = sample.file;
    const Bytes bytes =
        read_file(std::string(TRAWLEX_SOURCE_DIR) + "/tests/fixtures/interop/" + sample.file);
    ASSERT_FALSE(bytes.empty()) << what << ": the fixture is missing";
    const int page_length = format_row(sample.format).default_page_length;
    ASSERT_EQ(open_bytes(bytes, sample.format, page_length), 0) << what;
    // Zero would mean that the first page raised an error, did not exist or had a line that
    // failed.
    EXPECT_GT(page_through(what, bytes.size()), 0) << what;
    EXPECT_EQ(report_check(app().report_file), "") << what;
  }
}

}  // namespace
