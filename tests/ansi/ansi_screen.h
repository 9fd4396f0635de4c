// What the interpreter's tests share: a fresh start per case and the screen read back as
// rows of text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi/ansi_display.h"
#include "platform/clock.h"
#include "platform/local_console.h"
#include "support/fake_clock.h"

namespace ansi_test {

// Every row of the screen, trailing blanks removed.
inline std::vector<std::string> ScreenRows() {
  std::vector<std::string> rows;
  for (int y = 1; y <= platform::TextScreen::kRows; ++y) {
    std::string text;
    for (int x = 1; x <= platform::Screen().Columns(); ++x) {
      text += static_cast<char>(platform::Screen().CellAt(x, y).character);
    }
    rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  return rows;
}

// The named first rows, the rest blank, as ScreenRows gives them.
inline std::vector<std::string> Rows(std::vector<std::string> first) {
  first.resize(platform::TextScreen::kRows);
  return first;
}

// A new screen and the module's start values; the bell's waits run on a fake clock.
class AnsiTest : public ::testing::Test {
 protected:
  AnsiTest() { platform::UseClock(&clock); Fresh(); }
  ~AnsiTest() override {
    Fresh();
    platform::UseClock(nullptr);
  }
  static void Fresh() {
    platform::ResetScreen();
    ansi::AnsiStart();
  }

  platform::FakeClock clock;
};

}  // namespace ansi_test
