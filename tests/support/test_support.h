// Helpers shared by the test binaries: scratch directories, whole-file reads and writes,
// and running a program with its own environment.
#pragma once

#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/signals.h"

namespace test_support {

// The door's own signal handling for the length of a scope; notes left untaken are dropped
// and every signal it handles is at its default again after.
class DoorSignals {
 public:
  DoorSignals() { platform::InstallDoorSignals(); }
  ~DoorSignals() {
    platform::TakeHangupSignal();
    platform::TakeTerminateSignal();
    for (int signal_number : {SIGHUP, SIGTERM, SIGINT, SIGPIPE, SIGXFSZ}) std::signal(signal_number, SIG_DFL);
  }
  DoorSignals(const DoorSignals&) = delete;
  DoorSignals& operator=(const DoorSignals&) = delete;
};

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

struct ProcessResult {
  int exit_code = -1;  // 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string working_directory;                    // empty: the test's own
  std::map<std::string, std::optional<std::string>> environment;  // nullopt unsets
  std::string input;                                // written to standard input
  int timeout_seconds = 30;
  // Descriptors of ours the child gets as the given numbers (parent fd, child fd).
  std::vector<std::pair<int, int>> descriptors;
};

// Runs argv[0] (a path) with argv; standard output and error are captured.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace test_support
