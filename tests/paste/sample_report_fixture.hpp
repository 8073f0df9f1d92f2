#pragma once
// A private directory holding the sample report (examples/sales.prn), and
// runs of the real program there with a script of keys.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/harness/harness.hpp"

inline std::string sample_report() {
  std::ifstream f(std::string(TRAWLEX_SOURCE_DIR) + "/examples/sales.prn", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class SampleReportTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("sales.prn", sample_report()); }

  TrawlexResult run(const std::string& keys) {
    TrawlexRun r;
    r.cwd = dir_.path();
    r.keys = keys;
    return run_trawlex(r);
  }

  ScratchDir dir_;
};
