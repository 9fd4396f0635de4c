// Runs the built bbsfiles on a scratch BBS: an RA directory and a line directory under one
// temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace bbsfiles_test {

class BbsfilesTest : public ::testing::Test {
 protected:
  std::string Ra(const std::string& name = "") const { return dir_ / ("ra" + (name.empty() ? "" : "/" + name)); }
  std::string Line(const std::string& name = "") const {
    return dir_ / ("line" + (name.empty() ? "" : "/" + name));
  }
  std::string Scratch(const std::string& name) const { return dir_ / name; }

  test_support::ProcessResult Run(std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin(), BBSFILES_BINARY);
    return test_support::RunProcess(args, {.input = input});
  }

  // Writes the description to desc.txt and lays it out.
  test_support::ProcessResult Lay(const std::string& description) const {
    test_support::WriteFile(Scratch("desc.txt"), description);
    return Run({"lay", Scratch("desc.txt"), "--ra", Ra(), "--line", Line()});
  }

  void LayOrFail(const std::string& description) const {
    test_support::ProcessResult result = Lay(description);
    ASSERT_EQ(result.exit_code, 0) << result.err;
  }

  test_support::ProcessResult Show() const { return Run({"show", "--ra", Ra(), "--line", Line()}); }

 private:
  test_support::TempDir dir_;
};

}  // namespace bbsfiles_test
