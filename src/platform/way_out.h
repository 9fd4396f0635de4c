// The one way a run ends: an exception that only main() and the tests catch, so that
// every way out unwinds (terminal restored, buffers flushed) before the exit code is given.
#pragma once

namespace platform {

// Deliberately not derived from std::exception: no handler for ordinary errors may
// swallow the end of the program.
class ProgramEnd {
 public:
  explicit ProgramEnd(int exit_code) : exit_code_(exit_code) {}
  int ExitCode() const { return exit_code_; }

 private:
  int exit_code_;
};

[[noreturn]] void EndProgram(int exit_code);

}  // namespace platform
