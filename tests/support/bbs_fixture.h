// A BBS laid out in a scratch directory for in-process tests of the door's readers: the
// RA directory (CONFIG.RA, USERON.BBS) and the line's directory (EXITINFO.BBS, MODEM.RA),
// with RA set and the line's directory current while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/local_console.h"
#include "platform/way_out.h"
#include "support/test_support.h"

namespace test_support {

// Collects sysop notices instead of writing them to standard error.
class NoticeCapture final : public platform::NoticeSink {
 public:
  void Line(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

struct OnlineUser {
  std::string name;
  uint8_t line = 1;
  uint16_t baud = 2400;
  uint8_t status = 0;
  uint8_t attribute = 0;
  std::string description;
};

class BbsFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The caller as EXITINFO.BBS describes it.
  void SetCaller(const std::string& name, uint16_t baud, uint16_t time_left = 60);
  void SetText(std::vector<uint8_t>& record, size_t offset, const std::string& text);
  void SetWord(std::vector<uint8_t>& record, size_t offset, uint16_t value);
  void AddOnline(const OnlineUser& user) { online.push_back(user); }
  // Writes every file from the fields below.
  void WriteFiles();
  // Runs code that is expected to end the program; returns the exit code, or -1.
  template <typename Code>
  int ExitCodeOf(Code code);

  TempDir dir;
  std::string ra_dir, line_dir;
  std::vector<uint8_t> exit_info, config, modem;
  std::vector<OnlineUser> online;
  NoticeCapture notices;

 private:
  std::string old_cwd_;
};

template <typename Code>
int BbsFixture::ExitCodeOf(Code code) {
  try {
    code();
  } catch (const platform::ProgramEnd& end) {
    return end.ExitCode();
  }
  return -1;
}

std::vector<uint8_t> UserOnBytes(const OnlineUser& user);

}  // namespace test_support
