// Runs the real door binary in a BBS laid out by the companion command, with the caller at
// the other end of a socketpair.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace e2e {

class BbsRun;

// A running door and its caller's end of the link.
class DoorSession {
 public:
  DoorSession(BbsRun& bbs, const std::vector<std::string>& params, const std::vector<std::string>& environment = {});
  ~DoorSession();
  DoorSession(const DoorSession&) = delete;
  DoorSession& operator=(const DoorSession&) = delete;

  // Reads what the door sends until `text` has arrived (true) or the time is up (false).
  bool ReadUntil(const std::string& text, int timeout_ms = 5000);
  void Send(const std::string& bytes);
  // The caller hangs up: our end of the link is closed.
  void HangUp();
  // Waits for the door to end; its exit code, or -1 when it is still running at the end.
  int Wait(int timeout_ms = 10000);
  std::string Stderr() const;

  std::string received;  // everything the caller got so far

 private:
  int link_ = -1;
  pid_t pid_ = -1;
  int exit_code_ = -1;
  std::string stderr_path_;
};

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
