// What an AVATAR caller sees: a decoder of the four codes the door sends (0Ch clear screen
// and home, 16h 01h attr, 16h 07h clear to end of line, 16h 08h row col) and of text, on
// a grid where the cursor goes to the next row at once after the last column.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/caller_screen.h"

namespace e2e {

class AvatarScreen {
 public:
  static constexpr int kRows = 24, kColumns = 80;

  AvatarScreen();
  void Feed(std::string_view bytes);
  // 1-based, as the door counts.
  test_support::CallerCell Cell(int x, int y) const;
  std::string RowText(int y) const;  // the row as UTF-8, trailing blanks kept
  int CursorX() const { return x_ + 1; }
  int CursorY() const { return y_ + 1; }
  // The first byte or code that is none of the above, described; empty when there was none.
  const std::string& Fault() const { return fault_; }

 private:
  struct Glyph {
    uint8_t character = ' ';
    uint8_t attribute = 7;
  };

  void Put(uint8_t character);
  void NextRow();
  void ClearFrom(int x, int y, int to_x);
  void Command(uint8_t code);
  void NoteFault(const std::string& what);

  std::array<std::array<Glyph, kColumns>, kRows> cells_{};
  int x_ = 0, y_ = 0;
  uint8_t attribute_ = 7;
  std::string pending_;  // a 16h code being collected
  std::string fault_;
  size_t offset_ = 0;  // bytes fed so far, for the fault's place
};

}  // namespace e2e
