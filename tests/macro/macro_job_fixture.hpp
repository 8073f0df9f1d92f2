#pragma once
// A private directory with the sample report and a generator of reports of
// the same layout, for the macro tests that run the real program: a
// recorded job, its replay, and hand-written macros.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/harness.hpp"
#include "tests/paste/sample_report_fixture.hpp"

// One detail line of an invoice register.
struct Invoice {
  int number;
  std::string date, customer, region;
  int qty;
  std::string price;   // as printed: "1,234.56"
  std::string amount;  // as printed, without its CR
  bool credit;         // printed with "CR" after the amount
};

// "1234567" -> "12,345.67"
inline std::string money(int64_t cents) {
  std::string digits = std::to_string(cents / 100);
  for (int k = static_cast<int>(digits.size()) - 3; k > 0; k -= 3) digits.insert(k, ",");
  char tail[8];
  std::snprintf(tail, sizeof tail, ".%02d", static_cast<int>(cents % 100));
  return digits + tail;
}

inline std::string without_commas(std::string s) {
  std::string out;
  for (char c : s) {
    if (c != ',') out += c;
  }
  return out;
}

// A report in the sample's layout: `pages` pages of 65 lines, each with a
// heading, `detail_lines(page)` invoices, a page total and blank lines, a
// form feed before every page but the first. The invoices of every page
// are kept in `invoices` (by page).
class RegisterReport {
 public:
  RegisterReport(int pages, uint32_t seed, std::vector<int> detail_lines) : seed_(seed) {
    static const char* kCustomers[] = {"ALDER & SONS",  "BRIGHTWATER INN", "COPPER KETTLE",
                                       "DUNMORE FARMS", "ELM STREET DELI", "FOXGLOVE FLORIST"};
    static const char* kRegions[] = {"NORTH", "SOUTH", "EAST", "WEST"};
    static const int kPrices[] = {450, 1275, 9999, 23450, 123456, 5};
    int number = 71000;
    for (int p = 0; p < pages; ++p) {
      const int details = detail_lines[static_cast<size_t>(p) % detail_lines.size()];
      text_ += p > 0 ? "\f\r\n" : "\r\n";  // line 0: a form feed ends the page before
      line("  NORTHERN DISTRIBUTING CORP.                                              PAGE %3d",
           p + 1);
      text_ += "  ACCOUNTS RECEIVABLE - INVOICE REGISTER             PERIOD ENDING 12/31/26\r\n";
      text_ += "\r\n";
      text_ +=
          "  INVOICE  DATE      CUSTOMER                  REGION    QTY   UNIT PRICE        "
          "AMOUNT\r\n";
      text_ +=
          "  -------  --------  ------------------------  ------  -----  ----------  "
          "------------\r\n";
      std::vector<Invoice> page;
      int64_t total = 0;
      for (int k = 0; k < details; ++k) {
        Invoice v;
        v.number = number += 3;
        v.date =
            "12/" + std::string(next() % 2 ? "0" : "1") + std::to_string(1 + next() % 9) + "/26";
        v.customer = kCustomers[next() % 6];
        v.region = kRegions[next() % 4];
        v.qty = static_cast<int>(1 + next() % 999);
        const int cents = kPrices[next() % 6];
        v.price = money(cents);
        const int64_t amount = int64_t{cents} * v.qty;
        v.credit = next() % 5 == 0;
        v.amount = money(amount);
        total += v.credit ? -amount : amount;
        char buf[160];
        std::snprintf(buf, sizeof buf, "    %5d  %s  %-26s%-8s%5d%12s%14s%2s", v.number,
                      v.date.c_str(), v.customer.c_str(), v.region.c_str(), v.qty, v.price.c_str(),
                      v.amount.c_str(), v.credit ? "CR" : "");
        text_ += buf;
        text_ += "\r\n";
        page.push_back(v);
      }
      text_ += "\r\n";
      char buf[160];
      std::snprintf(buf, sizeof buf, "  PAGE TOTAL%74s  \r\n",
                    money(total < 0 ? -total : total).c_str());
      text_ += buf;
      for (int k = 6 + details + 2; k < 65; ++k) text_ += "\r\n";
      invoices.push_back(std::move(page));
      totals.push_back(total < 0 ? -total : total);
    }
  }

  const std::string& text() const { return text_; }
  std::vector<std::vector<Invoice>> invoices;
  std::vector<int64_t> totals;

 private:
  uint32_t next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 16) & 0x7FFF;
  }
  void line(const char* layout, int n) {
    char buf[160];
    std::snprintf(buf, sizeof buf, layout, n);
    text_ += buf;
    text_ += "\r\n";
  }

  uint32_t seed_;
  std::string text_;
};

// The typical job on the sample register: In Flt with the default page
// length; a column marker set at position 86 (the "CR" after an amount
// becomes a column of its own); Home; Col on QTY stretched over UNIT PRICE,
// AMOUNT and CR; Pst; Fix Num U; Out Csv; Xit.
inline const std::string kTypicalJob =
    "<F3><F1>sales.prn<Enter><Enter><Esc>"
    "<Right*86><Up><Enter><Down><Home>"
    "<Right*55><F2><Enter><Right*6><S-Right*26>"
    "<F1>"
    "<F5><F7>u<Esc>"
    "<F3><F7>out.csv<Enter><Enter><Esc>"
    "<F9>y";

class MacroJobTest : public SampleReportTest {
 protected:
  // Runs the program in the directory with `args`, the key script and no
  // other input.
  TrawlexResult run_with(std::vector<std::string> args, const std::string& keys = "",
                         std::vector<std::pair<std::string, std::string>> env = {}) {
    TrawlexRun r;
    r.cwd = dir_.path();
    r.args = std::move(args);
    r.keys = keys;
    r.env = std::move(env);
    return run_trawlex(r);
  }
  // Runs the test build of the program (tests/hooks/trawlex_test.cpp).
  TrawlexResult run_test_build(std::vector<std::string> args, const std::string& keys,
                               std::vector<std::pair<std::string, std::string>> env) {
    TrawlexRun r;
    r.binary = TRAWLEX_TEST_BINARY;
    r.cwd = dir_.path();
    r.args = std::move(args);
    r.keys = keys;
    r.env = std::move(env);
    return run_trawlex(r);
  }
};
