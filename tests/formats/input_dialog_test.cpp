// The input dialog: the file-name, page-length, record-length and
// delimiter questions, and the journal line of the open. (Answers that are
// refused alert, which the headless program tests show.)

#include "formats/input_dialog.hpp"

#include "tests/report/report_fixture.hpp"
#include "ui/journal.hpp"

namespace {

// Kept at file scope because the recording hook is a plain function with no object to write to.
// SetUp empties it, so a test sees only its own lines.
std::vector<std::string> journal;
void record_journal(JournalKind, std::string_view text) { journal.emplace_back(text); }

class InputDialogTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    journal.clear();
    macro_link_install(MacroLink{.record = record_journal});
  }
  void TearDown() override {
    // An empty link takes the hook out again, so that later tests do not write to this journal.
    macro_link_install(MacroLink{});
    ReportTest::TearDown();
  }
  // Keys are queued, not typed live: they must be injected before the dialog that reads them is
  // called. "\r" is the Enter that ends each answer.
  static void type(std::string_view bytes) {
    input_inject(bytes.data(), static_cast<int>(bytes.size()));
  }
};

TEST_F(InputDialogTest, InputDialogOpensTheTypedFile) {
  const std::string p = write_file("in.prn", "hello\n");
  // The first Enter ends the file name, the second the page length.
  type(p + "\r  20\r");
  EXPECT_EQ(input_dialog(app().picker, ReportFormat::Flat), 1);
  EXPECT_EQ(app().report_file.descriptor.name, p);
  EXPECT_EQ(app().report_file.descriptor.page_length, 20);
  EXPECT_EQ(row(2).substr(8, 5), "hello");
  EXPECT_EQ(journal.back(), "Flt\t" + p + " 20");
}

TEST_F(InputDialogTest, PageLengthAnswers) {
  struct Case {
    const char* label;
    std::string keys;
    ReportFormat format;
    int page_length;
  };
  // An empty answer keeps the format's own default, which is -1 for Flat but 0 for Wks.
  const Case cases[] = {
      {"empty keeps the default", "\r", ReportFormat::Flat, -1},
      {"blanks then a number", "  20\r", ReportFormat::Flat, 20},
      {"negative means the default", "-3\r", ReportFormat::Flat, -1},
      {"WKS starts at one page", "\r", ReportFormat::Wks, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    type(c.keys);
    const auto settings = ask_input_settings(c.format);
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->page_length, c.page_length);
  }
}

TEST_F(InputDialogTest, RecordLengthAndDelimiter) {
  // The lone Enter accepts the default page length, so the 8 answers the second question, the
  // record length.
  type("\r 8\r");
  auto fixed = ask_input_settings(ReportFormat::Fixed);
  ASSERT_TRUE(fixed.has_value());
  EXPECT_EQ(fixed->record_length, 8);

  type("\r|\r");
  auto csv = ask_input_settings(ReportFormat::Csv);
  ASSERT_TRUE(csv.has_value());
  EXPECT_EQ(csv->delimiter, '|');
  EXPECT_EQ(csv->page_length, 0);

  const std::string p = write_file("data.csv", "a|b\n");
  // Three answers here: the name, an empty page length, which is recorded as 0, and the delimiter.
  type(p + "\r\r|\r");
  EXPECT_EQ(input_dialog(app().picker, ReportFormat::Csv), 1);
  // A journal line is the format's tag, a tab, the file name and the page length, followed by the
  // delimiter or record length in the formats that ask for one.
  EXPECT_EQ(journal.back(), "Csv\t" + p + " 0 |");

  // The journal line of each format's input, in that format's layout.
  const std::string fixed_file = write_file("data.fxl", "abcdefgh");
  type(fixed_file + "\r\r8\r");
  EXPECT_EQ(input_dialog(app().picker, ReportFormat::Fixed), 1);
  EXPECT_EQ(journal.back(), "Fxl\t" + fixed_file + " 0 8");
  // Dbf asks nothing after the page length, so two Enters are enough and the line ends with the 0.
  type(fixed_file + "\r\r");
  EXPECT_EQ(input_dialog(app().picker, ReportFormat::Dbf), 1);
  EXPECT_EQ(journal.back(), "Dbf\t" + fixed_file + " 0");
  const std::string dif_file = write_file(
      "data.dif",
      "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,1\r\n\"\"\r\nTUPLES\r\n0,1\r\n\"\"\r\nDATA\r\n0,0\r\n"
      "\"\"\r\n-1,0\r\nBOT\r\n0,1\r\nV\r\n-1,0\r\nEOD\r\n");
  // A page length other than the default shows that the typed number itself reaches the journal.
  type(dif_file + "\r7\r");
  EXPECT_EQ(input_dialog(app().picker, ReportFormat::Dif), 1);
  EXPECT_EQ(journal.back(), "Dif\t" + dif_file + " 7");
  const std::string sylk_file = write_file("data.slk", "ID;PTest\r\nC;Y1;X1;K1\r\nE\r\n");
  type(sylk_file + "\r\r");
  EXPECT_EQ(input_dialog(app().picker, ReportFormat::Sylk), 1);
  EXPECT_EQ(journal.back(), "Slk\t" + sylk_file + " 0");

  // Esc gives no settings at all, which a caller must tell apart from a row of accepted defaults.
  type("\x1b");
  EXPECT_FALSE(ask_input_settings(ReportFormat::Flat).has_value());
}

}  // namespace
