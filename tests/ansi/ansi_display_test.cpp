/*
 * Feeds byte strings to the ANSI interpreter and compares the emulated console afterwards: cells,
 * cursor, attribute, mode, bells and the replies given to a hook. Many single sequences are rows
 * in tables of cases that one checker runs; tests that need several calls or their own hooks talk
 * to the interpreter directly. Another group treats it as a state machine: the same text cut at
 * different places has to leave the same outcome, for a short fixed text at every cut and for long
 * generated texts in several windows.
 */
#include "ansi/ansi_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi/ansi_screen.h"
#include "platform/local_console.h"

namespace {

using ansi_test::Rows;
using ansi_test::ScreenRows;

// One case: the screen made ready, bytes given to AnsiDisplay, the screen afterwards.
struct Case {
  std::string name;
  std::string before;                  // written plainly to the screen first
  int x = 1, y = 1;                    // then the cursor goes here
  int attribute = 0x07;                // and the attribute is set
  platform::Window window{1, 1, 80, 25};
  std::string input;
  std::vector<std::string> rows;       // the screen afterwards from row 1, the rest blank
  // The wanted cursor defaults to the home position, so a case that ends elsewhere has to say so.
  int want_x = 1, want_y = 1;
  int want_attribute = -1;             // -1: as it was set
};

class AnsiDisplayTest : public ansi_test::AnsiTest {
 protected:
  // The cases rely on Fresh for a clean start: some leave reverse on, and the case after them
  // expects it off.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Fresh();
      platform::TextScreen& screen = platform::Screen();
      const platform::Window& w = c.window;
      screen.SetWindow(w.left, w.top, w.right, w.bottom);
      screen.Write(c.before);
      screen.GotoXY(c.x, c.y);
      // A failed ASSERT leaves Check, so a start position that the window refuses ends the table
      // here instead of misleading the comparisons below.
      ASSERT_EQ(screen.WhereX(), c.x);
      ASSERT_EQ(screen.WhereY(), c.y);
      screen.SetAttribute(static_cast<uint8_t>(c.attribute));
      ansi::AnsiDisplay(c.input);
      EXPECT_EQ(ScreenRows(), Rows(c.rows));
      EXPECT_EQ(screen.WhereX(), c.want_x);
      EXPECT_EQ(screen.WhereY(), c.want_y);
      EXPECT_EQ(screen.Attribute(), c.want_attribute < 0 ? c.attribute : c.want_attribute);
    }
  }
};

// Leaves row 25 outside the window, for the cases that try to reach it.
constexpr platform::Window kDoorWindow{1, 1, 80, 24};

// Tab goes to the next of the columns 9, 17, 25 and so on: from 1 to 9, from 9 to 17, from 70 to
// 73. From column 71 it is expected to stay, although 73 is still ahead. Backspace moves left and
// blanks the cell it lands on, and a lone ESC gives way to the character after it, which acts or
// is written as usual.
TEST_F(AnsiDisplayTest, TextAndControlCharacters) {
  // Fields that a case does not name keep the defaults of Case. Text from `before` that should
  // survive has to be repeated in `rows`, since rows left out are expected blank.
  Check({
      {.name = "text at the cursor", .input = "Hello", .rows = {"Hello"}, .want_x = 6},
      {.name = "glyphs of code page 437", .input = "\xDB\xB0\xC4", .rows = {"\xDB\xB0\xC4"}, .want_x = 4},
      {.name = "after the last column the next row", .input = std::string(81, 'x'),
       .rows = {std::string(80, 'x'), "x"}, .want_x = 2, .want_y = 2},
      {.name = "carriage return and line feed", .input = "ab\r\ncd", .rows = {"ab", "cd"}, .want_x = 3, .want_y = 2},
      {.name = "a space is written", .before = "abc", .x = 2, .input = " ", .rows = {"a c"}, .want_x = 3},
      {.name = "backspace at column 5 erases column 4", .before = "abcde", .x = 5, .input = "\b",
       .rows = {"abc e"}, .want_x = 4},
      {.name = "backspace at column 1 does nothing", .before = "ab", .input = "\b", .rows = {"ab"}},
      {.name = "tab from column 1 to 9", .input = "\t", .want_x = 9},
      {.name = "tab from a stop to the next", .x = 9, .input = "\t", .want_x = 17},
      {.name = "tab at column 70 to 73", .x = 70, .input = "\t", .want_x = 73},
      {.name = "tab at column 71 stays", .x = 71, .input = "\t", .want_x = 71},
      {.name = "tab writes nothing", .before = "abcdefghij", .x = 2, .input = "\tX", .rows = {"abcdefghXj"},
       .want_x = 10},
      {.name = "AVATAR codes show as glyphs", .input = "\x0C\x16\x19", .rows = {"\x0C\x16\x19"}, .want_x = 4},
      {.name = "a NUL shows as its glyph", .input = std::string("a\0b", 3), .rows = {std::string("a\0b", 3)},
       .want_x = 4},
      {.name = "ESC and a letter: the letter is written", .input = "\x1BXa", .rows = {"Xa"}, .want_x = 3},
      {.name = "ESC and a control character: the control acts", .before = "abc", .x = 4, .input = "\x1B\r",
       .rows = {"abc"}, .want_x = 1},
      {.name = "ESC ESC [ : the second ESC starts the sequence", .before = "abc", .x = 2, .input = "\x1B\x1B[2J"},
  });
}

// The stop after column 38 would be 41, outside the window, so the cursor is held at 40 and a
// second tab leaves it there.
TEST_F(AnsiDisplayTest, TabInAFortyColumnWindowEndsAtItsLastColumn) {
  platform::Screen().SetMode(40, true);
  platform::Screen().GotoXY(38, 1);
  ansi::AnsiDisplay("\t");
  EXPECT_EQ(platform::Screen().WhereX(), 40);
  ansi::AnsiDisplay("\t");
  EXPECT_EQ(platform::Screen().WhereX(), 40);
}

TEST_F(AnsiDisplayTest, BellSoundsForFiftyMillisecondsAndWritesNothing) {
  platform::Screen().GotoXY(5, 3);
  const auto before = clock.Time();
  ansi::AnsiDisplay("\a");
  const auto after = clock.Time();
  EXPECT_EQ(platform::Screen().Bells(), 1u);
  EXPECT_EQ(platform::Screen().Tone(), 0);  // the tone is off again
  // Counted in hundredths within a minute: the sum leaves out the minutes, so the clock must not
  // pass a full minute during the bell.
  EXPECT_EQ((after.second * 100 + after.hundredths) - (before.second * 100 + before.hundredths), 10);  // 50 + 50 ms
  EXPECT_EQ(ScreenRows(), Rows({}));
  EXPECT_EQ(platform::Screen().WhereX(), 5);
  EXPECT_EQ(platform::Screen().WhereY(), 3);
  ansi::AnsiDisplay("\a\a");
  EXPECT_EQ(platform::Screen().Bells(), 3u);
}

// Relative moves stop at the window's edge, and a missing or zero number counts as 1. Positioning
// differs: a row or column outside the window makes the whole sequence do nothing, so ESC[26;1H
// leaves the cursor where it was instead of taking it to row 25. The large numbers catch wrapping:
// 257 modulo 256 would be 1 and 4294967298 modulo 2^32 would be 2, both valid rows, and 2^31 would
// be negative in a signed 32-bit number.
TEST_F(AnsiDisplayTest, CursorMoves) {
  Check({
      {.name = "ESC[10A on row 3 to row 1", .x = 7, .y = 3, .input = "\x1B[10A", .want_x = 7},
      {.name = "ESC[A one row up", .x = 7, .y = 5, .input = "\x1B[A", .want_x = 7, .want_y = 4},
      {.name = "ESC[0A one row up", .x = 7, .y = 5, .input = "\x1B[0A", .want_x = 7, .want_y = 4},
      {.name = "ESC[2A", .x = 7, .y = 5, .input = "\x1B[2A", .want_x = 7, .want_y = 3},
      {.name = "ESC[B on the last row stays", .x = 7, .y = 25, .input = "\x1B[B", .want_x = 7, .want_y = 25},
      {.name = "ESC[3B", .x = 7, .y = 5, .input = "\x1B[3B", .want_x = 7, .want_y = 8},
      {.name = "ESC[B stops at the window's last row", .x = 7, .y = 20, .window = kDoorWindow,
       .input = "\x1B[30B", .want_x = 7, .want_y = 24},
      {.name = "ESC[B with a number too long for a parameter", .y = 5, .input = "\x1B[99999999999999999999B",
       .want_y = 25},
      {.name = "ESC[200C to the last column", .x = 7, .y = 5, .input = "\x1B[200C", .want_x = 80, .want_y = 5},
      {.name = "ESC[C", .x = 7, .y = 5, .input = "\x1B[C", .want_x = 8, .want_y = 5},
      {.name = "ESC[C beyond 2^31", .x = 7, .input = "\x1B[2147483648C", .want_x = 80},
      {.name = "ESC[D at column 1 stays", .y = 5, .input = "\x1B[D", .want_y = 5},
      {.name = "ESC[3D", .x = 10, .y = 5, .input = "\x1B[3D", .want_x = 7, .want_y = 5},
      {.name = "ESC[D beyond 2^31", .x = 10, .input = "\x1B[99999999999D"},
      {.name = "ESC[H home", .x = 10, .y = 5, .input = "\x1B[H"},
      {.name = "ESC[0;0H home", .x = 10, .y = 5, .input = "\x1B[0;0H"},
      {.name = "ESC[5H row 5 column 1", .x = 10, .y = 2, .input = "\x1B[5H", .want_y = 5},
      {.name = "ESC[;10H row 1 column 10", .x = 3, .y = 5, .input = "\x1B[;10H", .want_x = 10},
      {.name = "ESC[12;40f", .input = "\x1B[12;40f", .want_x = 40, .want_y = 12},
      {.name = "a row below the screen leaves the cursor", .x = 3, .y = 4, .input = "\x1B[26;1H", .want_x = 3,
       .want_y = 4},
      {.name = "a column beyond the screen leaves the cursor", .x = 3, .y = 4, .input = "\x1B[1;81H",
       .want_x = 3, .want_y = 4},
      {.name = "a row outside the window leaves the cursor", .x = 3, .y = 4, .window = kDoorWindow,
       .input = "\x1B[25;1H", .want_x = 3, .want_y = 4},
      {.name = "a row above a byte is not taken modulo 256", .x = 3, .y = 4, .input = "\x1B[257;257H",
       .want_x = 3, .want_y = 4},
      {.name = "a row too long for a parameter", .x = 3, .y = 4, .input = "\x1B[4294967298;1H", .want_x = 3,
       .want_y = 4},
      {.name = "ESC[s then ESC[u comes back", .x = 12, .y = 7, .input = "\x1B[s\x1B[20;70H\x1B[u", .want_x = 12,
       .want_y = 7},
      {.name = "ESC[u before any ESC[s leaves the cursor", .x = 12, .y = 7, .input = "\x1B[u", .want_x = 12,
       .want_y = 7},
      {.name = "the saved position lasts over later sequences", .x = 2, .y = 3,
       .input = "\x1B[s\x1B[10;10Hab\x1B[0m\x1B[uX", .rows = {"", "", " X", "", "", "", "", "", "", "         ab"},
       .want_x = 3, .want_y = 3},
  });
}

// Of the forms tried here only ESC[2J, ESC[K and ESC[0K act; the others leave text and cursor
// alone. ESC[2J homes the cursor, while ESC[K keeps it in place. Cut to 16 bits, 65538 would read
// as 2 and 65536 as 0, and both would then erase.
TEST_F(AnsiDisplayTest, Erasing) {
  const std::string three_rows = "111\r\n222\r\n333";
  Check({
      {.name = "ESC[2J clears the window and homes the cursor", .before = three_rows, .x = 2, .y = 2,
       .input = "\x1B[2J"},
      {.name = "ESC[J does nothing", .before = three_rows, .x = 2, .y = 2, .input = "\x1B[J",
       .rows = {"111", "222", "333"}, .want_x = 2, .want_y = 2},
      {.name = "ESC[0J does nothing", .before = three_rows, .x = 2, .y = 2, .input = "\x1B[0J",
       .rows = {"111", "222", "333"}, .want_x = 2, .want_y = 2},
      {.name = "ESC[1J does nothing", .before = three_rows, .x = 2, .y = 2, .input = "\x1B[1J",
       .rows = {"111", "222", "333"}, .want_x = 2, .want_y = 2},
      {.name = "ESC[65538J is not ESC[2J", .before = three_rows, .x = 2, .y = 2, .input = "\x1B[65538J",
       .rows = {"111", "222", "333"}, .want_x = 2, .want_y = 2},
      {.name = "ESC[K clears to the end of the line", .before = "abcdef\r\nxyz", .x = 3, .input = "\x1B[K",
       .rows = {"ab", "xyz"}, .want_x = 3},
      {.name = "ESC[0K", .before = "abcdef", .x = 3, .input = "\x1B[0K", .rows = {"ab"}, .want_x = 3},
      {.name = "ESC[1K does nothing", .before = "abcdef", .x = 3, .input = "\x1B[1K", .rows = {"abcdef"},
       .want_x = 3},
      {.name = "ESC[2K does nothing", .before = "abcdef", .x = 3, .input = "\x1B[2K", .rows = {"abcdef"},
       .want_x = 3},
      {.name = "ESC[65536K is not ESC[K", .before = "abcdef", .x = 3, .input = "\x1B[65536K", .rows = {"abcdef"},
       .want_x = 3},
  });
}

// Unlike in the cursor moves, a missing or zero count means no lines at all. Rows from the
// cursor's row down are pushed down or pulled up, and the cursor stays. A count larger than the
// window blanks everything from the cursor's row on; 65536 would be 0 in 16 bits and delete
// nothing.
TEST_F(AnsiDisplayTest, InsertingAndDeletingLines) {
  const std::string four_rows = "1\r\n2\r\n3\r\n4";
  Check({
      {.name = "ESC[L inserts none", .before = four_rows, .y = 2, .input = "\x1B[L", .rows = {"1", "2", "3", "4"},
       .want_y = 2},
      {.name = "ESC[0L inserts none", .before = four_rows, .y = 2, .input = "\x1B[0L", .rows = {"1", "2", "3", "4"},
       .want_y = 2},
      {.name = "ESC[1L", .before = four_rows, .y = 2, .input = "\x1B[1L", .rows = {"1", "", "2", "3", "4"},
       .want_y = 2},
      {.name = "ESC[3L", .before = four_rows, .y = 2, .input = "\x1B[3L",
       .rows = {"1", "", "", "", "2", "3", "4"}, .want_y = 2},
      {.name = "ESC[L more than there are rows", .before = four_rows, .y = 2, .input = "\x1B[70000L", .rows = {"1"},
       .want_y = 2},
      {.name = "ESC[L with a number too long for a parameter", .before = four_rows, .y = 3,
       .input = "\x1B[99999999999999L", .rows = {"1", "2"}, .want_y = 3},
      {.name = "ESC[M deletes none", .before = four_rows, .y = 2, .input = "\x1B[M", .rows = {"1", "2", "3", "4"},
       .want_y = 2},
      {.name = "ESC[1M", .before = four_rows, .y = 2, .input = "\x1B[1M", .rows = {"1", "3", "4"}, .want_y = 2},
      {.name = "ESC[2M", .before = four_rows, .y = 2, .input = "\x1B[2M", .rows = {"1", "4"}, .want_y = 2},
      {.name = "ESC[M more than there are rows", .before = four_rows, .y = 2, .input = "\x1B[65536M", .rows = {"1"},
       .want_y = 2},
  });
}

TEST_F(AnsiDisplayTest, LinesAndClearsKeepTheRowBelowTheWindow) {
  // The line feeds lead to row 24, where 23 is written first. The line end after 24, on row 25,
  // scrolls the screen up by one, which leaves the three texts on rows 23, 24 and 25.
  platform::Screen().Write(std::string(23, '\n') + "23\r\n24\r\nstatus");
  platform::Screen().SetWindow(1, 1, 80, 24);
  platform::Screen().GotoXY(1, 23);
  ansi::AnsiDisplay("\x1B[L");
  EXPECT_EQ(ScreenRows()[23 - 1], "23");  // "L" with no parameter inserts nothing
  // The inserted line moves 23 down to row 24 and pushes 24 out of the window, not onto row 25.
  ansi::AnsiDisplay("\x1B[1L");
  EXPECT_EQ(ScreenRows()[23 - 1], "");
  EXPECT_EQ(ScreenRows()[24 - 1], "23");
  EXPECT_EQ(ScreenRows()[25 - 1], "status");
  // Deletes more lines than remain from row 23, then puts a letter on row 1 that the clear has to
  // take away.
  ansi::AnsiDisplay("\x1B[30M\x1B[1;1HA\x1B[2J");
  EXPECT_EQ(ScreenRows(), Rows({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                "", "", "status"}));
}

// In the attribute, bit 7 is blink, bits 4 to 6 the background, bit 3 bright and bits 0 to 2 the
// foreground. ANSI counts red as 1 and blue as 4, the console the other way round, so ESC[31;43m
// gives red 4 on brown 6, 64h. Reverse shows the two halves swapped and keeps the plain attribute
// underneath: 07h shows as 70h, and 44;32 then turn the plain value into 12h, shown as 21h.
TEST_F(AnsiDisplayTest, Renditions) {
  // The long lists show ten places for parameters. After nine zeros, 1, 5 and 34 all go to the
  // tenth and the last one stays, so the reset 07h becomes 01h without bright or blink. In
  // ESC[1;;5m the empty parameter counts as 0 and takes back the bright bit before blink is set,
  // giving 87h.
  Check({
      {.name = "ESC[1;31m light red", .input = "\x1B[1;31m", .want_attribute = 0x0C},
      {.name = "ESC[31;1m the same", .input = "\x1B[31;1m", .want_attribute = 0x0C},
      {.name = "ESC[0m light grey on black", .attribute = 0x9E, .input = "\x1B[0m", .want_attribute = 0x07},
      {.name = "ESC[m is ESC[0m", .attribute = 0x9E, .input = "\x1B[m", .want_attribute = 0x07},
      {.name = "ESC[44m keeps foreground and blink", .attribute = 0x8E, .input = "\x1B[44m", .want_attribute = 0x9E},
      {.name = "ESC[30m keeps the bright bit", .attribute = 0x1F, .input = "\x1B[30m", .want_attribute = 0x18},
      {.name = "ESC[2m", .attribute = 0x1F, .input = "\x1B[2m", .want_attribute = 0x17},
      {.name = "ESC[22m", .attribute = 0x1F, .input = "\x1B[22m", .want_attribute = 0x17},
      {.name = "ESC[4m blue, bright kept", .attribute = 0x1E, .input = "\x1B[4m", .want_attribute = 0x19},
      {.name = "ESC[24m red, bright kept", .attribute = 0x1F, .input = "\x1B[24m", .want_attribute = 0x1C},
      {.name = "ESC[5m blink", .input = "\x1B[5m", .want_attribute = 0x87},
      {.name = "ESC[25m blink off", .attribute = 0x87, .input = "\x1B[25m", .want_attribute = 0x07},
      {.name = "ESC[30;40m", .attribute = 0x77, .input = "\x1B[30;40m", .want_attribute = 0x00},
      {.name = "ESC[31;43m", .input = "\x1B[31;43m", .want_attribute = 0x64},
      {.name = "ESC[32;41m", .input = "\x1B[32;41m", .want_attribute = 0x42},
      {.name = "ESC[33;42m", .input = "\x1B[33;42m", .want_attribute = 0x26},
      {.name = "ESC[34;45m", .input = "\x1B[34;45m", .want_attribute = 0x51},
      {.name = "ESC[35;46m", .input = "\x1B[35;46m", .want_attribute = 0x35},
      {.name = "ESC[36;47m", .input = "\x1B[36;47m", .want_attribute = 0x73},
      {.name = "ESC[37;44m", .attribute = 0x00, .input = "\x1B[37;44m", .want_attribute = 0x17},
      {.name = "unknown values change nothing", .attribute = 0x16,
       .input = "\x1B[3;6;8;38;39;48;49;90;100;65537m", .want_attribute = 0x16},
      {.name = "ESC[7m on 07h gives 70h", .input = "\x1B[7m", .want_attribute = 0x70},
      {.name = "ESC[7m then ESC[1m gives F0h", .input = "\x1B[7m\x1B[1m", .want_attribute = 0xF0},
      {.name = "ESC[0m ends reverse", .input = "\x1B[7m\x1B[1m\x1B[0m", .want_attribute = 0x07},
      {.name = "ESC[27m ends reverse", .attribute = 0x1E, .input = "\x1B[7m\x1B[27m", .want_attribute = 0x1E},
      {.name = "colours in reverse act on the plain attribute", .input = "\x1B[7m\x1B[44;32m",
       .want_attribute = 0x21},
      {.name = "blink in reverse becomes the bright bit", .input = "\x1B[7;5m", .want_attribute = 0x78},
      {.name = "a second ESC[7m changes nothing", .input = "\x1B[7m\x1B[7m", .want_attribute = 0x70},
      {.name = "ESC[1;;5m: the empty parameter resets", .attribute = 0x1E, .input = "\x1B[1;;5m",
       .want_attribute = 0x87},
      {.name = "twelve parameters: 1 to 9 and the twelfth", .attribute = 0x1E,
       .input = "\x1B[0;0;0;0;0;0;0;0;0;1;5;34m", .want_attribute = 0x01},
      {.name = "after the tenth the count stays", .attribute = 0x1E,
       .input = "\x1B[1;0;0;0;0;0;0;0;0;;;;;;;;;;;;;;;;;32m", .want_attribute = 0x02},
  });
}

TEST_F(AnsiDisplayTest, TextTakesTheAttributeOfTheSequencesBeforeIt) {
  ansi::AnsiDisplay("\x1B[1;33;44mA\x1B[0mB\x1B[7mC");
  const platform::TextScreen& screen = platform::Screen();
  // Bright yellow is 0Eh and the blue background adds 10h.
  EXPECT_EQ(screen.CellAt(1, 1), (platform::Cell{'A', 0x1E}));
  EXPECT_EQ(screen.CellAt(2, 1), (platform::Cell{'B', 0x07}));
  EXPECT_EQ(screen.CellAt(3, 1), (platform::Cell{'C', 0x70}));
}

TEST_F(AnsiDisplayTest, ModesSwitchTheConsoleAndTheWrapFlag) {
  struct ModeCase {
    std::string input;
    int columns;
    bool colour;
    bool wrap;
  };
  // Modes 0 and 1 give 40 columns and 2 and 3 give 80, the odd ones in colour; 7 changes the wrap
  // flag alone. For the wrap flag h means on and l off, whereas ESC[2l switches the mode just as h
  // would. The cases for 3, 4 and 65539 go to mode 0 first, because a fresh screen already has 80
  // columns in colour and a change to mode 3 would not show. 65539 is 65536 + 3 and must not pass
  // for 3.
  const ModeCase cases[] = {
      {"\x1B[=0h", 40, false, true},  {"\x1B[=1h", 40, true, true},     {"\x1B[2l", 80, false, true},
      {"\x1B[=0h\x1B[=3h", 80, true, true}, {"\x1B[?7l", 80, true, false}, {"\x1B[?7l\x1B[?7h", 80, true, true},
      {"\x1B[7l", 80, true, false}, {"\x1B[=0h\x1B[4h", 40, false, true},   {"\x1B[=0h\x1B[65539h", 40, false, true},
  };
  for (const ModeCase& c : cases) {
    // Printed with its escapes, so that a failure names the sequence instead of sending it to the
    // terminal.
    SCOPED_TRACE(testing::PrintToString(c.input));
    Fresh();
    ansi::AnsiDisplay(c.input);
    EXPECT_EQ(platform::Screen().Columns(), c.columns);
    EXPECT_EQ(platform::Screen().Colour(), c.colour);
    EXPECT_EQ(ansi::AnsiWrap, c.wrap);
  }
}

TEST_F(AnsiDisplayTest, ModeSwitchClearsTheScreen) {
  ansi::AnsiDisplay("text\x1B[5;5H\x1B[=1hX");
  // X stands at the home position although the cursor was at column 5, row 5, and the window has
  // shrunk with the screen.
  EXPECT_EQ(platform::Screen().Columns(), 40);
  EXPECT_EQ(ScreenRows(), Rows({"X"}));
  EXPECT_EQ(platform::Screen().GetWindow().right, 40);
}

// The reply hook is a plain function without access to the fixture, so what it collects is kept
// here and cleared before a test that reads it.
std::vector<std::string> replies;
void KeepReply(std::string_view reply) { replies.emplace_back(reply); }

TEST_F(AnsiDisplayTest, DeviceStatusRequestGoesToTheReplyHook) {
  replies.clear();
  ansi::AnsiReplyHook = KeepReply;
  platform::Screen().GotoXY(10, 5);
  // Only the requests with parameter 6 are answered; 5 and an empty one are passed over. A reply
  // names the row first, so column 10 of row 5 is reported as 5;10.
  ansi::AnsiDisplay("\x1B[6n\x1B[5n\x1B[n\x1B[7;70H\x1B[6n");
  EXPECT_EQ(replies, (std::vector<std::string>{"\x1B[5;10R", "\x1B[7;70R"}));
  EXPECT_EQ(ScreenRows(), Rows({}));
}

TEST_F(AnsiDisplayTest, DeviceStatusRequestWithTheDefaultHookShowsNothing) {
  platform::Screen().GotoXY(10, 5);
  // The answer would be ESC[5;10R; with the default hook it may neither appear on the screen nor
  // move the cursor.
  ansi::AnsiDisplay("\x1B[6n");
  EXPECT_EQ(ScreenRows(), Rows({}));
  EXPECT_EQ(platform::Screen().WhereX(), 10);
  EXPECT_EQ(platform::Screen().WhereY(), 5);
}

TEST_F(AnsiDisplayTest, CursorPositionReportIsKept) {
  ansi::AnsiDisplay("\x1B[12;40R");
  EXPECT_EQ(ansi::AnsiReportRow, 12);
  EXPECT_EQ(ansi::AnsiReportCol, 40);
  ansi::AnsiDisplay("\x1B[R");
  EXPECT_EQ(ansi::AnsiReportRow, 0);
  EXPECT_EQ(ansi::AnsiReportCol, 0);
  // Numbers too large for 16 bits are held at 65535; cut to 16 bits, 70000 would come out as 4464.
  ansi::AnsiDisplay("\x1B[70000;99999999999R");
  EXPECT_EQ(ansi::AnsiReportRow, 65535);
  EXPECT_EQ(ansi::AnsiReportCol, 65535);
  EXPECT_EQ(ScreenRows(), Rows({}));
  EXPECT_EQ(platform::Screen().WhereX(), 1);
}

// These cases fix where a sequence ends. ESC drops whatever was collected and starts anew. Another
// character that cannot continue the sequence and is no command closes it and is then treated as
// text, so ESC[1=m shows =m and leaves the attribute alone. A marker such as ? is taken right
// after the bracket but not after a number or a separator. Quoted strings are skipped where a
// parameter could begin, and a parameter may follow them directly.
TEST_F(AnsiDisplayTest, SequencesAndTheirEnds) {
  // The 1000 quoted characters and the 400 digits check that length alone neither ends a sequence
  // nor upsets the parameter after it.
  Check({
      {.name = "ESC [ then ESC: the first is abandoned", .input = "\x1B[\x1B[31mX", .rows = {"X"}, .want_x = 2,
       .want_attribute = 0x04},
      {.name = "a number abandoned by ESC", .input = "\x1B[3\x1B" "X", .rows = {"X"}, .want_x = 2},
      {.name = "a final that is no command is written", .input = "\x1B[5z", .rows = {"z"}, .want_x = 2},
      {.name = "right after the bracket too", .input = "\x1B[Z", .rows = {"Z"}, .want_x = 2},
      {.name = "a control final goes to the control hook", .before = "abc", .x = 4, .input = "\x1B[5\r",
       .rows = {"abc"}},
      {.name = "ESC[P and ESC[@ do nothing", .input = "\x1B[P\x1B[3@\x1B[2P"},
      {.name = "a private marker is dropped", .input = "\x1B[?1m", .want_attribute = 0x0F},
      {.name = "a marker after a separator is a final", .input = "\x1B[1;?m", .rows = {"?m"}, .want_x = 3},
      {.name = "a marker after a number is a final", .input = "\x1B[1=m", .rows = {"=m"}, .want_x = 3},
      {.name = "a quoted string may hold ; and finals", .input = "\x1B[\"a;m\"1m", .want_attribute = 0x0F},
      {.name = "apostrophes quote too, and a double quote inside", .input = "\x1B['a\"m'5mX", .rows = {"X"},
       .want_x = 2, .want_attribute = 0x87},
      {.name = "two strings in a row", .input = "\x1B[\"a\"'b'1mX", .rows = {"X"}, .want_x = 2,
       .want_attribute = 0x0F},
      {.name = "a quote after a separator", .input = "\x1B[1;\"x\";5m", .want_attribute = 0x87},
      {.name = "a quote after a number is a final", .input = "\x1B[1\"m", .rows = {"\"m"}, .want_x = 3},
      {.name = "a string longer than 255 characters", .input = "\x1B[\"" + std::string(1000, 'q') + "\"1mX",
       .rows = {"X"}, .want_x = 2, .want_attribute = 0x0F},
      {.name = "a string abandoned by ESC", .input = "\x1B[\"abc\x1B[1mX", .rows = {"X"}, .want_x = 2,
       .want_attribute = 0x0F},
      {.name = "a number of many digits", .x = 5, .input = "\x1B[" + std::string(400, '9') + "D"},
      {.name = "a sequence stays open without a final", .input = "\x1B[1;2;3;4;5", .want_attribute = 0x07},
  });
}

TEST_F(AnsiDisplayTest, SequenceCutBetweenTwoCallsIsCarriedOutWhole) {
  ansi::AnsiDisplay("\x1B[3");
  ansi::AnsiDisplay("1mX");
  EXPECT_EQ(platform::Screen().CellAt(1, 1), (platform::Cell{'X', 0x04}));
  ansi::AnsiDisplay("\x1B");
  ansi::AnsiDisplay("");
  ansi::AnsiDisplay("[");
  ansi::AnsiDisplay("1;3");
  ansi::AnsiDisplay("2");
  ansi::AnsiDisplay("mY");
  // The cuts fall between ESC and the bracket, with an empty call in between, and inside the
  // number 32. Bright and green then make 0Ah, replacing the red of the first sequence.
  EXPECT_EQ(platform::Screen().CellAt(2, 1), (platform::Cell{'Y', 0x0A}));
}

// The screen, cursor, attribute and replies that a text leaves, given in pieces.
struct Outcome {
  std::vector<platform::Cell> cells;
  int x, y;
  uint8_t attribute;
  std::vector<std::string> replies;
  bool operator==(const Outcome&) const = default;
};

Outcome Show(const std::vector<std::string_view>& pieces) {
  // Both the screen and the interpreter start afresh, so outcomes can be compared within one test.
  // The hook is set after AnsiStart, which puts the default one back.
  platform::ResetScreen();
  ansi::AnsiStart();
  replies.clear();
  ansi::AnsiReplyHook = KeepReply;
  for (std::string_view piece : pieces) ansi::AnsiDisplay(piece);
  Outcome outcome{{}, platform::Screen().WhereX(), platform::Screen().WhereY(), platform::Screen().Attribute(),
                  replies};
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) outcome.cells.push_back(platform::Screen().CellAt(x, y));
  }
  return outcome;
}

TEST_F(AnsiDisplayTest, EveryCutGivesTheSameScreen) {
  // Holds long and short parameter lists, a saved position, a quoted string, a status request,
  // line commands and a stray ESC, so that the cuts fall inside many kinds of sequence.
  const std::string text =
      "\x1B[2J\x1B[1;33;44mTitle\x1B[0m\r\n\x1B[5;10H\xDB\xDB\xB1\x1B[s\x1B[3B\x1B[7;5m!\x1B[u\x1B[K\tTab\b"
      "\x1B[\"q;m\";42mZ\x1B[6n\x1B[2;1H\x1B[2L\x1B[M\x1B[1;2;3;4;5;6;7;8;9;10;11;36mEnd\x1BQ\x1B[12;3R";
  const Outcome whole = Show({text});
  // The text has one ESC[6n, so one reply shows that it was carried out before it serves as the
  // yardstick.
  ASSERT_EQ(whole.replies.size(), 1u);
  for (size_t cut = 1; cut < text.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string_view all(text);
    // Stops at the first cut that differs; the trace gives its position.
    ASSERT_EQ(Show({all.substr(0, cut), all.substr(cut)}), whole);
  }
  std::vector<std::string_view> bytes;
  for (size_t i = 0; i < text.size(); ++i) bytes.push_back(std::string_view(text).substr(i, 1));
  EXPECT_EQ(Show(bytes), whole);
}

// Long text of the elements art is drawn with, and of the odd ones near them: numbers of
// every width, one parameter too many, positions outside the window, a restore with
// nothing saved, line ends on the last row, glyphs into the last column. The same for the
// same seed.
std::string ArtLike(uint32_t seed, size_t size) {
  uint32_t state = seed;
  auto below = [&state](uint32_t n) {
    // A linear congruential step that relies on unsigned arithmetic wrapping at 32 bits. The
    // lowest byte is shifted away because the low bits of such a generator repeat soonest.
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  // 79, 80 and 81 lie around the last column and 24 and 25 around the door window's last row; 0007
  // has leading zeros.
  const std::vector<std::string> numbers = {"", "0", "1", "2", "5", "7", "9", "12", "22", "24", "25", "27", "31",
                                            "37", "40", "44", "47", "48", "79", "80", "81", "99", "255", "999",
                                            "1000", "0007"};
  auto number = [&] { return numbers[below(static_cast<uint32_t>(numbers.size()))]; };
  const std::string glyphs = "\xB0\xB1\xB2\xDB\xDC\xC4\xCD abcXYZ\x01\x1F\x7F";
  std::string text;
  // Whole elements are added until the size is reached, so the text can run somewhat past it.
  while (text.size() < size) {
    // Of 14 choices two are colour sequences and five, 9 to 13, fall to the default: runs of 1 to
    // 90 equal glyphs, some longer than a row.
    switch (below(14)) {
      case 0:
      case 1: {
        std::string sequence = "\x1B[" + number();
        for (uint32_t i = below(5); i > 0; --i) sequence += ";" + number();
        text += sequence + "m";
        break;
      }
      case 2: text += "\x1B[" + number() + "ABCD"[below(4)]; break;
      case 3: text += "\x1B[" + number() + ";" + number() + (below(2) ? "H" : "f"); break;
      case 4: text += below(2) ? "\x1B[s" : "\x1B[u"; break;
      case 5: text += "\x1B[" + number() + "K"; break;
      // below(3) is nonzero for two values of three, so the pair is the usual line end and a lone
      // CR or LF the rarer one.
      case 6: text += below(3) ? "\r\n" : (below(2) ? "\r" : "\n"); break;
      case 7: text += below(2) ? "\t" : "\b"; break;
      case 8: text += below(4) ? "\x1B[" + number() + "J" : "\x1B[?7h\x1B[=5l\x1B[6n"; break;
      default: text += std::string(1 + below(90), glyphs[below(static_cast<uint32_t>(glyphs.size()))]); break;
    }
  }
  return text;
}

// Cells, cursor and attribute that a text leaves in a window, given in pieces of `piece`
// bytes: a byte alone is always read by the machine, a long text mostly by the fast loop,
// and long pieces start where the last one cut a sequence.
Outcome ShowIn(const platform::Window& window, std::string_view text, size_t piece) {
  platform::ResetScreen();
  ansi::AnsiStart();
  platform::Screen().SetWindow(window.left, window.top, window.right, window.bottom);
  for (size_t i = 0; i < text.size(); i += piece) ansi::AnsiDisplay(text.substr(i, piece));
  const platform::TextScreen& screen = platform::Screen();
  // Replies stay empty: AnsiStart has put back the default hook, so the status requests in the
  // text are not collected.
  Outcome outcome{{}, screen.WhereX(), screen.WhereY(), screen.Attribute(), {}};
  // Reads the full screen and not just the window, so that a stray write outside the window counts
  // as a difference.
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) outcome.cells.push_back(screen.CellAt(x, y));
  }
  return outcome;
}

TEST_F(AnsiDisplayTest, LongArtShowsAsItDoesAByteAtATime) {
  // The third window starts at column 11 and row 4, away from the screen's corner; the fourth is a
  // single cell, where every glyph and move meets an edge.
  const std::vector<platform::Window> windows = {{1, 1, 80, 25}, kDoorWindow, {11, 4, 50, 20}, {1, 1, 1, 1}};
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const std::string text = ArtLike(seed, 6000);
    for (const platform::Window& window : windows) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", window " << window.left << "," << window.top << " to "
                                      << window.right << "," << window.bottom);
      // Single bytes give the yardstick for the two faster ways of feeding the text.
      const Outcome bytewise = ShowIn(window, text, 1);
      ASSERT_EQ(ShowIn(window, text, text.size()), bytewise);
      // Cuts the text of some 6000 bytes into seven pieces, at places that take no account of its
      // sequences.
      ASSERT_EQ(ShowIn(window, text, 997), bytewise);
      // The saved position and the reverse flag the text leaves, seen through what follows.
      const std::string after = "\x1B[u\x1B[1mR" + std::string(60, 'r');
      // Under reverse the bright bit of ESC[1m shows as bit 7 instead of bit 3, so the cells of
      // the letters tell whether the flag was left on, and their place tells which position was
      // saved.
      const Outcome whole_after = ShowIn(window, text + after, text.size() + after.size());
      ASSERT_EQ(ShowIn(window, text + after, 1), whole_after);
    }
  }
}

std::string controls;
void KeepControl(uint8_t c) { controls += static_cast<char>(c); }

TEST_F(AnsiDisplayTest, ControlHookGetsEveryCharacterUpToSpaceWrittenAsText) {
  controls.clear();
  ansi::AnsiControlHook = KeepControl;
  ansi::AnsiDisplay(std::string("a b\x01\x1B[5\x1F\x1B\a\t\r\n\bc\x1B[1m\x1B[2J!") + std::string(1, '\0'));
  // 1Fh ends the open ESC[5 and the bell follows a lone ESC, yet both reach the hook like the
  // characters in plain text. The length 9 is given because the expected string ends in a NUL,
  // which a plain literal would lose.
  EXPECT_EQ(controls, std::string(" \x01\x1F\a\t\r\n\b\0", 9));
  // The hook's characters are the hook's alone: nothing moved or drawn for them.
  EXPECT_EQ(ScreenRows(), Rows({"!"}));
  // The clear put the cursor home and the exclamation mark took it to column 2; the NUL after it
  // went to the hook and moved nothing.
  EXPECT_EQ(platform::Screen().WhereX(), 2);
}

TEST_F(AnsiDisplayTest, StartUpPutsBackEveryStartValue) {
  ansi::AnsiControlHook = KeepControl;
  ansi::AnsiReplyHook = KeepReply;
  // Leaves the wrap flag off, reverse on, column 3 of row 3 saved, a report of 5 and 6 stored and
  // the sequence ESC[3 open.
  ansi::AnsiDisplay("\x1B[?7l\x1B[7m\x1B[3;3H\x1B[s\x1B[5;6R\x1B[3");
  ansi::AnsiStart();
  EXPECT_EQ(ansi::AnsiControlHook, &ansi::AnsiControl);
  EXPECT_EQ(ansi::AnsiReplyHook, &ansi::AnsiNoReply);
  EXPECT_TRUE(ansi::AnsiWrap);
  EXPECT_EQ(ansi::AnsiReportRow, 0);
  EXPECT_EQ(ansi::AnsiReportCol, 0);
  platform::ResetScreen();
  platform::Screen().GotoXY(5, 5);
  // The open sequence is gone, reverse is off and nothing is saved.
  ansi::AnsiDisplay("1mX\x1B[1m\x1B[u");
  // An open ESC[3 would have taken 1m as its end and made ESC[31m; here it is text. Bright on 07h
  // gives 0Fh, where reverse would give F0h, and ESC[u leaves the cursor at column 8, just after
  // the three characters, instead of going to the old position.
  EXPECT_EQ(ScreenRows(), Rows({"", "", "", "", "    1mX"}));
  EXPECT_EQ(platform::Screen().Attribute(), 0x0F);
  EXPECT_EQ(platform::Screen().WhereX(), 8);
}

}  // namespace
