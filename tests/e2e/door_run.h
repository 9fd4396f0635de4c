// Runs the real door binary in a BBS laid out by the companion command.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

namespace e2e {

class BbsRun {
 public:
  // Lays out the description into <dir>/ra and <dir>/line.
  explicit BbsRun(const std::string& description);
  // The door with these parameters; the caller's link is fd:3 when `link_fd` is given.
  test_support::ProcessResult Door(const std::vector<std::string>& params, int link_fd = -1,
                                   test_support::ProcessOptions options = {});
  std::string Show() const;
  std::string RaFile(const std::string& name) const { return ReadOr(ra + "/" + name); }
  std::string LineFile(const std::string& name) const { return ReadOr(line + "/" + name); }

  test_support::TempDir dir;
  std::string ra, line;

 private:
  static std::string ReadOr(const std::string& path);
};

}  // namespace e2e
