// A notice sink that keeps the sysop's notices for a test, put in place for the test's
// lifetime with a fresh local screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/local_console.h"

namespace platform_test {

class CapturedNotices final : public platform::NoticeSink {
 public:
  CapturedNotices() {
    platform::ResetScreen();
    platform::UseNoticeSink(this);
  }
  CapturedNotices(const CapturedNotices&) = delete;
  CapturedNotices& operator=(const CapturedNotices&) = delete;
  ~CapturedNotices() override {
    platform::UseNoticeSink(nullptr);
    platform::ResetScreen();
  }
  void Line(std::string_view line) override { lines.emplace_back(line); }

  std::vector<std::string> lines;
};

// The characters of a screen row, trailing blanks removed.
inline std::string ScreenRow(int y) {
  std::string text;
  for (int x = 1; x <= platform::Screen().Columns(); ++x) {
    text += static_cast<char>(platform::Screen().CellAt(x, y).character);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace platform_test
