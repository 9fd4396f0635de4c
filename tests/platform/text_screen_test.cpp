/*
 * Checks the platform text screen by driving it through its public calls and reading the cells,
 * cursor, attribute and counters back. Most cases first fill each row with its own letter, set a
 * window and cursor, act, and then compare; cells are read in screen coordinates, while cursor
 * positions are relative to the window. Tables of cases cover the plain writer and the colour
 * calls, and a fixture with a small window covers clearing, line insertion and deletion, and
 * rejected arguments. The last test feeds random text to the bulk writers and to the character
 * writer and demands identical screens.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::Cell;
using platform::TextScreen;
using platform::Window;

// Row y of the screen starts filled with the letter 'A' + y - 1, so that a cell drawn,
// moved or cleared shows where it came from.
void FillRows(TextScreen& screen) {
  // PutCell takes screen coordinates and its own attribute, so the fill leaves the cursor and
  // current attribute alone. Row 1 is 'A' and row 25 is 'Y'.
  for (int y = 1; y <= TextScreen::kRows; ++y) {
    for (int x = 1; x <= screen.Columns(); ++x) {
      screen.PutCell(x, y, Cell{static_cast<uint8_t>('A' + y - 1), 0x07});
    }
  }
}

// Reads characters only, so a wrong attribute goes unnoticed here; tests that care about colour
// compare whole cells.
std::string Cells(const TextScreen& screen, int x, int y, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char>(screen.CellAt(x + static_cast<int>(i), y).character);
  return text;
}

std::string Row(char letter, size_t count) { return std::string(count, letter); }

// Appends the parts in turn (GCC 12 warns wrongly about "x" + std::string at -O2).
std::string Text(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) text += part;
  return text;
}

// Positions are screen coordinates, unlike the cursor fields of WriteCase. A span often takes in a
// neighbouring cell to prove that the write stopped where it should.
struct Span {
  int x, y;
  std::string text;  // the characters of the cells from x on
};

struct WriteCase {
  const char* name;
  Window window;
  int start_x, start_y;  // window-relative
  std::string input;
  std::vector<Span> expected;
  int x, y;  // the cursor afterwards, window-relative
};

const Window kFull{1, 1, 80, 25};

TEST(TextScreen, PlainWriterDrawsMovesWrapsAndScrolls) {
  // The explicit length is needed because the first byte is NUL, which would otherwise end the
  // string at once. Fourteen glyphs from column 1 leave the cursor in column 15.
  const std::string glyphs("\x00\x01\x06\x09\x0B\x0C\x0E\x1B\x1F\x7F\x80\xB0\xDB\xFF", 14);
  // In the last case the window is columns 71-80, rows 20-24, and the cursor (9,5) is screen
  // column 79, row 24. The x and y fill columns 79 and 80, and filling the last column wraps at
  // once; on the bottom row that scrolls the window. So "xy" ends on row 23 behind eight X cells
  // moved up from row 24, z opens the blanked row 24, and the cursor is at (2,5). Column 70 keeps
  // its W and X because it lies outside the window.
  const WriteCase cases[] = {
      {"control bytes other than 7 8 10 13 are glyphs", kFull, 1, 1, glyphs, {{1, 1, glyphs + "A"}}, 15, 1},
      {"bell draws nothing", kFull, 1, 1, "x\ay", {{1, 1, "xyA"}}, 3, 1},
      {"backspace moves left without erasing", kFull, 1, 1, "abc\b\bX", {{1, 1, "aXcA"}}, 3, 1},
      {"backspace stops at the window's left edge", {10, 3, 30, 8}, 2, 1, "\b\b\bX", {{9, 3, "CXC"}}, 2, 1},
      {"carriage return goes to column 1", kFull, 1, 1, "abc\rX", {{1, 1, "Xbc"}}, 2, 1},
      {"line feed keeps the column", kFull, 1, 1, "ab\nc", {{1, 1, "abA"}, {1, 2, "BBcB"}}, 4, 2},
      {"after column 80 at once to the next row", kFull, 1, 1, Row('x', 80), {{79, 1, "xx"}, {1, 2, "B"}}, 1, 2},
      {"CR LF after 80 columns skips a row", kFull, 1, 1, Row('x', 80) + "\r\nz",
       {{1, 2, "BB"}, {1, 3, "zC"}}, 2, 3},
      {"wrap inside a window", {11, 3, 20, 8}, 1, 1, Row('x', 10) + "z",
       {{10, 3, Text({"C", Row('x', 10), "C"})}, {10, 4, "DzD"}}, 2, 2},
      {"line feed on the bottom row scrolls the screen", kFull, 5, 25, "\n",
       {{1, 1, "BB"}, {1, 24, "YY"}, {1, 25, Row(' ', 80)}}, 5, 25},
      {"column 80 of the bottom row of rows 1-24 scrolls at once", {1, 1, 80, 24}, 80, 24, "z",
       {{1, 1, "BB"}, {78, 23, "XXz"}, {1, 24, Row(' ', 80)}, {1, 25, Row('Y', 80)}}, 1, 24},
      {"a scroll moves only the window's cells", {11, 5, 20, 10}, 3, 6, "\n",
       {{10, 4, Text({"D", Row('D', 10), "D"})},
        {10, 5, Text({"E", Row('F', 10), "E"})},
        {10, 9, Text({"I", Row('J', 10), "I"})},
        {10, 10, Text({"J", Row(' ', 10), "J"})},
        {10, 11, Text({"K", Row('K', 10), "K"})}},
       3, 6},
      {"text running off the window's corner scrolls it", {71, 20, 80, 24}, 9, 5, "xyz",
       {{70, 23, Text({"W", Row('X', 8), "xy"})}, {70, 24, Text({"Xz", Row(' ', 9)})}, {70, 25, Row('Y', 11)}}, 2, 5},
  };
  for (const WriteCase& c : cases) {
    TextScreen screen;
    FillRows(screen);
    screen.SetWindow(c.window.left, c.window.top, c.window.right, c.window.bottom);
    // The window has to be set first: GotoXY counts from its corner and ignores positions outside
    // it.
    screen.GotoXY(c.start_x, c.start_y);
    screen.Write(c.input);
    for (const Span& span : c.expected) {
      EXPECT_EQ(Cells(screen, span.x, span.y, span.text.size()), span.text)
          << c.name << ": row " << span.y << " from column " << span.x;
    }
    EXPECT_EQ(screen.WhereX(), c.x) << c.name;
    EXPECT_EQ(screen.WhereY(), c.y) << c.name;
  }
}

TEST(TextScreen, WritesUseTheCurrentAttributeAndCountBells) {
  TextScreen screen;
  screen.SetAttribute(0x1E);
  screen.Write("a\a\a");
  screen.SetAttribute(0x4F);
  screen.Write("b");
  // The two bells take no cell, so b lands directly after a in column 2, and the change of
  // attribute leaves the a as it was drawn.
  EXPECT_EQ(screen.CellAt(1, 1), (Cell{'a', 0x1E}));
  EXPECT_EQ(screen.CellAt(2, 1), (Cell{'b', 0x4F}));
  EXPECT_EQ(screen.CellAt(3, 1), Cell{});
  EXPECT_EQ(screen.Bells(), 2u);
}

TEST(TextScreen, ColourCallsBuildTheAttribute) {
  enum Call { kFore, kBack };
  struct Case {
    uint8_t start;
    Call call;
    uint8_t colour;
    uint8_t expected;
  };
  // Bits 0-3 hold the foreground, bits 4-6 the background and bit 7 blink. Foreground 20 on 0x17
  // gives 20 mod 16 = 4, keeps background 1 and adds 0x80, which makes 0x94. Background 9 on 0x0E
  // keeps only 9 & 7 = 1, which makes 0x1E.
  const Case cases[] = {
      {0x07, kFore, 4, 0x04},
      {0x17, kFore, 14, 0x1E},   // the background stays
      {0x9F, kFore, 2, 0x12},    // a colour below 16 clears blink
      {0x17, kFore, 20, 0x94},   // 16 and more: colour mod 16 with blink
      {0x07, kFore, 31, 0x8F},
      {0x07, kFore, 132, 0x84},  // red + blink as 128 + 4
      {0x8F, kBack, 4, 0xCF},    // foreground and blink stay
      {0x0E, kBack, 9, 0x1E},    // only bits 0-2 of the background
      {0x74, kBack, 0, 0x04},
      {0x81, kBack, 7, 0xF1},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    screen.SetAttribute(c.start);
    if (c.call == kFore) screen.SetForeground(c.colour);
    else screen.SetBackground(c.colour);
    // The conversions to int make the message show numbers, since a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(int{screen.Attribute()}, int{c.expected})
        << (c.call == kFore ? "foreground " : "background ") << int{c.colour} << " on " << std::hex << int{c.start};
  }
}

// The window of rows 5-10, columns 11-20, cursor on its second row, attribute white on blue.
class WindowEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The filled cells carry attribute 0x07 while the edits run with 0x1F, so a blanked cell
    // differs from an old one in colour too. Cursor (3,2) is screen column 13, row 6.
    FillRows(screen_);
    screen_.SetWindow(11, 5, 20, 10);
    screen_.GotoXY(3, 2);
    screen_.SetAttribute(0x1F);
  }

  void ExpectOutsideUntouched() const {
    for (int y = 1; y <= TextScreen::kRows; ++y) {
      for (int x = 1; x <= 80; ++x) {
        if (x >= 11 && x <= 20 && y >= 5 && y <= 10) continue;
        // ASSERT stops at the first wrong cell rather than reporting up to a whole screen of them;
        // it leaves only this helper, and the calling test goes on.
        ASSERT_EQ(screen_.CellAt(x, y), (Cell{static_cast<uint8_t>('A' + y - 1), 0x07})) << x << "," << y;
      }
    }
  }

  // A cleared cell must be a space in the current attribute, not in the one it had before.
  void ExpectBlank(int left, int right, int y) const {
    for (int x = left; x <= right; ++x) EXPECT_EQ(screen_.CellAt(x, y), (Cell{' ', 0x1F})) << x << "," << y;
  }

  TextScreen screen_;
};

TEST_F(WindowEditTest, ClearEolClearsFromTheCursorToTheWindowEdge) {
  screen_.ClearEol();
  // Columns 11 and 12 lie left of the cursor and keep their F; the eight cells from column 13 to
  // 20 are cleared.
  EXPECT_EQ(Cells(screen_, 11, 6, 10), "FF        ");
  ExpectBlank(13, 20, 6);
  EXPECT_EQ(screen_.WhereX(), 3);
  ExpectOutsideUntouched();
}

TEST_F(WindowEditTest, ClearWindowBlanksItAndHomesTheCursor) {
  screen_.ClearWindow();
  for (int y = 5; y <= 10; ++y) ExpectBlank(11, 20, y);
  EXPECT_EQ(screen_.WhereX(), 1);
  EXPECT_EQ(screen_.WhereY(), 1);
  ExpectOutsideUntouched();
}

TEST_F(WindowEditTest, InsertLineMovesTheRowsBelowDown) {
  screen_.InsertLine();
  EXPECT_EQ(Cells(screen_, 11, 5, 10), Row('E', 10));
  ExpectBlank(11, 20, 6);
  EXPECT_EQ(Cells(screen_, 11, 7, 10), Row('F', 10));
  EXPECT_EQ(Cells(screen_, 11, 10, 10), Row('I', 10));
  ExpectOutsideUntouched();
}

// The F of the cursor's row 6 is lost, G to J move up to rows 6-9, and row 10 is blanked.
TEST_F(WindowEditTest, DeleteLineMovesTheRowsBelowUp) {
  screen_.DeleteLine();
  EXPECT_EQ(Cells(screen_, 11, 5, 10), Row('E', 10));
  EXPECT_EQ(Cells(screen_, 11, 6, 10), Row('G', 10));
  EXPECT_EQ(Cells(screen_, 11, 9, 10), Row('J', 10));
  ExpectBlank(11, 20, 10);
  ExpectOutsideUntouched();
}

TEST_F(WindowEditTest, CursorMovesOutsideTheWindowAreIgnored) {
  // The window is 10 columns by 6 rows, so (11,1) and (1,7) are each one step too far. (80,25)
  // exists on the screen, but not in the window.
  const int outside[][2] = {{0, 1}, {1, 0}, {11, 1}, {1, 7}, {-1, -1}, {80, 25}};
  for (const auto& xy : outside) {
    screen_.GotoXY(xy[0], xy[1]);
    EXPECT_EQ(screen_.WhereX(), 3) << xy[0] << "," << xy[1];
    EXPECT_EQ(screen_.WhereY(), 2) << xy[0] << "," << xy[1];
  }
  // Row 5 is one above the window's bottom, so the wrap after its last column does not scroll the
  // z away from screen row 9.
  screen_.GotoXY(10, 5);
  screen_.Write("z");
  EXPECT_EQ(screen_.CellAt(20, 9), (Cell{'z', 0x1F}));
}

TEST_F(WindowEditTest, InvalidWindowsAreIgnored) {
  // Each entry breaks one rule: an edge below 1, an edge beyond column 80 or row 25, left past
  // right, or top past bottom.
  const Window invalid[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26},
                            {20, 1, 10, 25}, {1, 10, 80, 5}};
  for (const Window& w : invalid) {
    screen_.SetWindow(w.left, w.top, w.right, w.bottom);
    EXPECT_EQ(screen_.GetWindow().left, 11);
    EXPECT_EQ(screen_.GetWindow().bottom, 10);
    // An accepted window would have homed the cursor, so column 3 shows that the call had no
    // effect at all.
    EXPECT_EQ(screen_.WhereX(), 3);
  }
  screen_.SetWindow(5, 5, 5, 5);  // one cell is a window
  EXPECT_EQ(screen_.GetWindow().Width(), 1);
  EXPECT_EQ(screen_.WhereX(), 1);
  EXPECT_EQ(screen_.WhereY(), 1);
}

TEST(TextScreen, FortyColumnMode) {
  TextScreen screen;
  // The x and the changed attribute give the mode switch something to reset.
  screen.Write("x");
  screen.SetAttribute(0x1F);
  screen.SetMode(40, true);
  EXPECT_EQ(screen.Columns(), 40);
  EXPECT_EQ(screen.CellAt(1, 1), Cell{});  // cleared
  EXPECT_EQ(screen.Attribute(), 0x07);
  EXPECT_EQ(screen.GetWindow().right, 40);
  // Forty x fill row 1 and wrap at the narrower edge, so the y starts row 2.
  screen.Write(Row('x', 40) + "y");
  EXPECT_EQ(screen.CellAt(1, 2).character, 'y');
  EXPECT_EQ(screen.CellAt(41, 1), Cell{});
  screen.PutCell(41, 1, Cell{'!', 0x4F});
  EXPECT_EQ(screen.CellAt(41, 1), Cell{});
  // The right edge must fit the current mode: 41 is refused here although 80 columns would allow
  // it.
  screen.SetWindow(1, 1, 41, 25);
  EXPECT_EQ(screen.GetWindow().right, 40);
  screen.SetMode(80, false);
  EXPECT_EQ(screen.Columns(), 80);
  EXPECT_FALSE(screen.Colour());
  EXPECT_EQ(screen.CellAt(41, 1), Cell{});
}

TEST(TextScreen, CellsOutsideTheScreenAreBlankAndCannotBePut) {
  TextScreen screen;
  FillRows(screen);
  const int outside[][2] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-5, 100}, {1000, -1000}};
  for (const auto& xy : outside) {
    screen.PutCell(xy[0], xy[1], Cell{'!', 0x4F});
    EXPECT_EQ(screen.CellAt(xy[0], xy[1]), Cell{}) << xy[0] << "," << xy[1];
  }
  // A put clamped to the nearest edge instead of dropped would show up in row 1 or row 25.
  EXPECT_EQ(Cells(screen, 1, 1, 80), Row('A', 80));
  EXPECT_EQ(Cells(screen, 1, 25, 80), Row('Y', 80));
}

TEST(TextScreen, GenerationChangesWithWhatARendererDraws) {
  TextScreen screen;
  // Values are only compared for being different, so the size of a step is free. The number is
  // read again after each change so that each call is checked alone.
  uint64_t generation = screen.Generation();
  screen.Write("a");
  EXPECT_NE(screen.Generation(), generation);
  generation = screen.Generation();
  screen.GotoXY(5, 5);
  EXPECT_NE(screen.Generation(), generation);
  generation = screen.Generation();
  screen.SetCursorShape({0x20, 0x00});
  EXPECT_NE(screen.Generation(), generation);
  EXPECT_TRUE(screen.GetCursorShape().Hidden());
}

// Texts such as doors and art files write: glyph runs of every length, line ends, the
// bytes the writer acts on, tab and ESC.
std::string MixedText(std::mt19937& random, size_t size) {
  static const std::string kSpecials("\r\n\a\b\t\x1b", 6);
  std::string text;
  while (text.size() < size) {
    const unsigned kind = random() % 8;
    if (kind == 0) {
      text += kSpecials[random() % kSpecials.size()];
    } else if (kind == 1) {
      text += "\r\n";
    } else {
      // Run characters span 0x20 to 0xFF, so control bytes come only from the branches above. Runs
      // reach 90 for one kind in eight, long enough to wrap even an 80-column window.
      text.append(1 + random() % (kind == 2 ? 90 : 20), static_cast<char>(0x20 + random() % 0xE0));
    }
  }
  // The last piece may overshoot; cutting it to size can also leave a lone CR at the end.
  text.resize(size);
  return text;
}

// Compares characters, attributes, cursor and bell count. Both screens must have the same number
// of columns, since the loop follows the first one's.
bool SameScreens(const TextScreen& a, const TextScreen& b) {
  for (int y = 1; y <= TextScreen::kRows; ++y) {
    for (int x = 1; x <= a.Columns(); ++x) {
      if (!(a.CellAt(x, y) == b.CellAt(x, y))) return false;
    }
  }
  return a.WhereX() == b.WhereX() && a.WhereY() == b.WhereY() && a.Bells() == b.Bells();
}

// The bulk writers take runs and line ends their own way; whatever the text, window and
// cursor, the screen must end as the character writer leaves it.
TEST(TextScreen, BulkWritersEndAsTheCharacterWriter) {
  // The last window is a single row, where a line feed or a wrap scrolls at once; the others vary
  // the width and touch different screen edges.
  const Window windows[] = {kFull, {1, 1, 80, 24}, {11, 3, 20, 8}, {71, 20, 80, 25}, {1, 25, 80, 25}};
  // The fixed seed makes a failing round come up again on the next run.
  std::mt19937 random(20261222);
  for (const Window& window : windows) {
    for (int round = 0; round < 200; ++round) {
      const std::string text = MixedText(random, 1 + random() % 300);
      const int x = 1 + static_cast<int>(random() % static_cast<unsigned>(window.Width()));
      const int y = 1 + static_cast<int>(random() % static_cast<unsigned>(window.Height()));
      TextScreen by_char, bulk, up_to_control, prefix_by_char;
      for (TextScreen* screen : {&by_char, &bulk, &up_to_control, &prefix_by_char}) {
        FillRows(*screen);
        screen->SetWindow(window.left, window.top, window.right, window.bottom);
        screen->GotoXY(x, y);
        screen->SetAttribute(0x1E);
      }
      for (char c : text) by_char.WriteChar(static_cast<uint8_t>(c));
      bulk.Write(text);
      ASSERT_TRUE(SameScreens(bulk, by_char)) << "Write, window from column " << window.left << " row "
                                              << window.top << ", round " << round;

      // The second writer stops before the first bell, backspace, tab or ESC.
      const size_t stop = text.find_first_of(std::string("\a\b\t\x1b", 4));
      // For "ab\r\ncd\tef" the result is 6: CR and LF are written like text, and the tab at index
      // 6 is left to the caller. Without such a byte the whole text is consumed.
      const size_t expected = stop == std::string::npos ? text.size() : stop;
      for (char c : text.substr(0, expected)) prefix_by_char.WriteChar(static_cast<uint8_t>(c));
      ASSERT_EQ(up_to_control.WriteUpToControl(text), expected) << "round " << round;
      ASSERT_TRUE(SameScreens(up_to_control, prefix_by_char)) << "WriteUpToControl, window from column "
                                                              << window.left << " row " << window.top
                                                              << ", round " << round;
    }
  }
}

}  // namespace
