#include "term/screen_shadow.h"

#include <gtest/gtest.h>

#include "support/caller_screen.h"
#include "term_fixture.h"

namespace {

class ScreenShadowTest : public test_support::TermFixture {
 protected:
  // Some text in a few colours, a blinking cell, and a line on row 24.
  void DrawSomething() {
    term::SetFore(14);
    term::SetBack(1);
    term::DoorGotoXY(3, 2);
    term::DoorWrite("yellow on blue");
    term::SetFore(10);
    term::SetBack(0);
    term::DoorGotoXY(75, 23);
    term::DoorWrite("green");
    platform::Screen().PutCell(40, 12, {'*', 0x8C});  // blinking light red
    term::DoorGotoXY(1, 24);
    term::DoorWrite("row 24 goes");
  }
};

TEST_F(ScreenShadowTest, ReadCellSplitsTheAttribute) {
  platform::Screen().PutCell(5, 25, {'x', 0xB4});
  term::ScreenCell cell = term::ReadCell(5, 25);
  EXPECT_EQ(cell.character, 'x');
  EXPECT_EQ(cell.foreground, 4);
  EXPECT_EQ(cell.background, 11);
}

TEST_F(ScreenShadowTest, LocalRedrawGivesBackRows1To23AndSendsNothing) {
  DrawSomething();
  std::array<platform::Cell, 23 * 80> before;
  for (int y = 1; y <= 23; ++y)
    for (int x = 1; x <= 80; ++x) before[(y - 1) * 80 + x - 1] = platform::Screen().CellAt(x, y);
  term::SaveScreen(2);
  platform::Screen().ClearWindow();
  platform::Screen().Write("the shell was here");
  fossil.sent.clear();
  term::RedrawScreen(true, 2);
  for (int y = 1; y <= 23; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(platform::Screen().CellAt(x, y), before[(y - 1) * 80 + x - 1]) << x << "," << y;
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(fossil.sent, "");
}

TEST_F(ScreenShadowTest, RedrawToBothSidesShowsTheCallerTheSameScreen) {
  DrawSomething();
  term::SaveScreen(1);
  term::DoorClrScr();
  term::DoorWrite("chat screen");
  fossil.sent.clear();
  term::RedrawScreen(false, 1);
  EXPECT_TRUE(fossil.sent.starts_with("\x1b[2J\x1b[1;1H"));
  test_support::CallerScreen caller;
  caller.Feed(fossil.sent);
  // The caller's terminal has no blink from an ANSI background: compare all but that cell.
  platform::Screen().PutCell(40, 12, {'*', 0x0C});
  EXPECT_EQ(test_support::CompareWithLocalScreen(caller), "");
  EXPECT_EQ(Row(2, 3, 16), "yellow on blue");
  EXPECT_EQ(Row(24), std::string(80, ' '));
}

TEST_F(ScreenShadowTest, BufferNumbersOutsideOneToFour) {
  DrawSomething();
  term::SaveScreen(0);
  term::SaveScreen(5);
  term::RedrawScreen(true, 5);  // only clears
  EXPECT_EQ(Row(2), std::string(80, ' '));
  EXPECT_EQ(platform::Screen().WhereX(), 1);
}

}  // namespace
