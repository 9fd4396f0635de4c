// Runs the real door binary in a BBS laid out by the companion command, with the caller at
// the other end of a socketpair.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace e2e {

// A BBS for a remote caller who telnets in: Tess Caller on line 20 and thirteen people on
// lines 1-13 (enough for a page prompt), each line's status given by `status_of_line`.
inline std::string TelnetCallersBbs(int (*status_of_line)(int line)) {
  std::string d = "log-template \"RA*N.LOG\" in-ra\ncom-port 1\n"
                  "caller name \"Tess Caller\" city \"Nowhere\" baud 9600 ansi time-left 50\n"
                  "online line 20 name \"Tess Caller\" baud 9600 status 3\n";
  for (int line = 1; line <= 13; ++line) {
    d += "online line " + std::to_string(line) + " name \"Person " + std::to_string(line) + "\" baud 2400 status " +
         std::to_string(status_of_line(line)) + "\n";
  }
  return d;
}

class BbsRun;

// A running door and its caller's end of the link.
class DoorSession {
 public:
  // The door runs in `line_directory`, the BBS's own line directory when it is empty.
  DoorSession(BbsRun& bbs, const std::vector<std::string>& params, const std::vector<std::string>& environment = {},
              const std::string& line_directory = {});
  ~DoorSession();
  DoorSession(const DoorSession&) = delete;
  DoorSession& operator=(const DoorSession&) = delete;

  // Reads what the door sends until `text` has arrived (true) or the time is up (false).
  bool ReadUntil(const std::string& text, int timeout_ms = 5000);
  // Reads until `text` arrives after the place where the last ReadNext found its text, and
  // moves that place past it: for texts that the door sends again and again.
  bool ReadNext(const std::string& text, int timeout_ms = 5000);
  void Send(const std::string& bytes);
  // The caller hangs up: our end of the link is closed.
  void HangUp();
  // A signal to the door, as the BBS sends one.
  void Signal(int signal);
  // Waits for the door to end; its exit code, or -1 when it is still running at the end.
  int Wait(int timeout_ms = 10000);
  std::string Stderr() const;

  std::string received;  // everything the caller got so far

 private:
  bool ReadUntilFrom(size_t from, const std::string& text, int timeout_ms);

  int link_ = -1;
  size_t next_ = 0;  // where ReadNext looks from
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
  // Lays out a line directory of its own (EXITINFO.BBS and MODEM.RA) from a description,
  // for more lines of this BBS; the RA directory is left as it is.
  void LayLine(const std::string& description, const std::string& line_directory);
  // A file's content, or "<missing>"; the name is matched whatever its case.
  std::string RaFile(const std::string& name) const { return ReadOr(ra, name); }
  std::string LineFile(const std::string& name) const { return ReadOr(line, name); }

  test_support::TempDir dir;
  std::string ra, line;

 private:
  static std::string ReadOr(const std::string& directory, const std::string& name);
};

}  // namespace e2e
