#include "e2e/door_run.h"

#include <gtest/gtest.h>

namespace e2e {

BbsRun::BbsRun(const std::string& description) : ra(dir / "ra"), line(dir / "line") {
  test_support::ProcessOptions options;
  options.input = description;
  auto result = test_support::RunProcess({BBSFILES_BINARY, "lay", "-", "--ra", ra, "--line", line}, options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

test_support::ProcessResult BbsRun::Door(const std::vector<std::string>& params, int link_fd,
                                         test_support::ProcessOptions options) {
  std::vector<std::string> argv = {BRINDLECOURT_BINARY};
  argv.insert(argv.end(), params.begin(), params.end());
  options.working_directory = line;
  options.environment.emplace("RA", ra);
  for (int port = 1; port <= 4; ++port) options.environment.emplace("FOSSIL_COM" + std::to_string(port), std::nullopt);
  if (link_fd >= 0) {
    options.descriptors.push_back({link_fd, 3});
    options.environment["FOSSIL_COM1"] = "fd:3";
  }
  return test_support::RunProcess(argv, options);
}

std::string BbsRun::Show() const {
  return test_support::RunProcess({BBSFILES_BINARY, "show", "--ra", ra, "--line", line}).out;
}

std::string BbsRun::ReadOr(const std::string& path) {
  return test_support::FileExists(path) ? test_support::ReadFile(path) : "<missing>";
}

}  // namespace e2e
