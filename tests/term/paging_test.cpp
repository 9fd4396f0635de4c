#include "term/paging.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "support/caller_screen.h"
#include "term_fixture.h"

namespace {

class PagingTest : public test_support::TermFixture {
 protected:
  // Writes numbered lines until the prompt is up (the next poll finds no key).
  void WriteLines(int count) {
    for (int i = 1; i <= count; ++i) term::DoorWriteLn("line " + std::to_string(i));
  }
};

TEST_F(PagingTest, TheTwentiethLineShowsThePromptAndTheAnswersAct) {
  struct Case {
    std::string keys;   // typed while the prompt waits
    bool paging_after;
    size_t prompts_in_forty_lines;
  };
  const Case cases[] = {
      {"nY", true, 2}, {"y", true, 2}, {"\r", true, 2}, {"s", false, 1}, {"xS", false, 1},
  };
  for (const Case& c : cases) {
    term::EnablePaging(20, 12);
    fossil.sent.clear();
    // Each prompt takes one answer from the caller's keys.
    CallerTypes(c.keys + c.keys);
    WriteLines(40);
    size_t prompts = 0;
    for (size_t at = fossil.sent.find("More [Y/s]"); at != std::string::npos; at = fossil.sent.find("More [Y/s]", at + 1)) {
      ++prompts;
    }
    EXPECT_EQ(prompts, c.prompts_in_forty_lines) << c.keys;
    EXPECT_EQ(term::PagingOn, c.paging_after) << c.keys;
    fossil.incoming.clear();
  }
}

// Colour codes are not lines: near the right edge they once counted, so a page came up
// short and, with one line a page, the prompt's own colours opened the prompt again.
TEST_F(PagingTest, ColourCodesAtTheRightEdgeCountNoLine) {
  term::EnablePaging(2, 12);
  term::DoorGotoXY(78, 5);
  for (uint8_t colour : {14, 3, 12, 7}) {
    term::SetFore(colour);
    term::SetBack(colour & 7);
  }
  EXPECT_EQ(term::LineCount, 0);
  EXPECT_EQ(fossil.sent.find("More [Y/s]"), std::string::npos);

  term::EnablePaging(1, 12);
  term::DoorGotoXY(75, 5);
  fossil.sent.clear();
  CallerTypes("y");
  term::DoorWriteLn("x");
  size_t prompts = 0;
  for (size_t at = fossil.sent.find("More [Y/s]"); at != std::string::npos; at = fossil.sent.find("More [Y/s]", at + 1)) {
    ++prompts;
  }
  EXPECT_EQ(prompts, 1u);
}

TEST_F(PagingTest, ThePromptIsLightRedOnBlackErasedAndTheColoursBeforeItComeBack) {
  term::EnablePaging(2, 12);
  term::SetFore(14);
  term::SetBack(1);
  term::DoorWriteLn("one");
  fossil.sent.clear();
  CallerTypes("y");
  term::DoorWrite("two");
  term::DoorWriteLn("");
  // The prompt was at column 1 of row 3; the cell before it (column 80 of row 2) is an
  // untouched blank, light grey on black, and the output goes on in those colours.
  EXPECT_EQ(fossil.sent.substr(0, 5), "two\r\n");
  EXPECT_NE(fossil.sent.find("\x1b[1;31;44m\x1b[0m\x1b[1;31;40mMore [Y/s]"), std::string::npos);
  EXPECT_NE(fossil.sent.find("\x1b[3;1H          \x1b[3;1H"), std::string::npos);
  EXPECT_EQ(term::CurFore, 7);
  EXPECT_EQ(term::CurBack, 0);
  EXPECT_EQ(Row(3, 1, 10), std::string(10, ' '));
  EXPECT_EQ(term::LineCount, 0);
  EXPECT_EQ(term::DoorWhereX(), 1);
  EXPECT_EQ(term::DoorWhereY(), 3);
}

TEST_F(PagingTest, ColoursComeFromTheCellBeforeTheCursorNotFromTheDoorsState) {
  term::EnablePaging(1, 12);
  term::SetFore(10);  // the text before the prompt is light green
  term::DoorWrite("ab");
  term::SetFore(13);  // changed after, without output
  CallerTypes("y");
  term::CountLine();
  EXPECT_EQ(term::CurFore, 10);
}

TEST_F(PagingTest, AtTheTopLeftTheDoorsColoursServe) {
  term::EnablePaging(1, 12);
  term::SetFore(11);
  term::DoorGotoXY(1, 1);
  CallerTypes("y");
  term::CountLine();
  EXPECT_EQ(term::CurFore, 11);
}

// A prompt that would reach column 80 of the window's last row would wrap the cursor and
// scroll both screens, leaving itself a row up: it stands further left. Above the last row it
// wraps as any text does, alike on both screens.
TEST_F(PagingTest, OnTheLastRowThePromptStaysInTheRow) {
  struct Case {
    uint8_t x, y;
    int prompt_x, prompt_y;  // where "More" stands
  };
  for (const Case& c : {Case{71, 24, 70, 24}, Case{75, 24, 70, 24}, Case{80, 24, 70, 24}, Case{70, 24, 70, 24},
                        Case{75, 23, 75, 23}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    term::DoorClrScr();
    for (uint8_t row = 1; row <= 24; ++row) {
      term::DoorGotoXY(1, row);
      term::DoorWrite("row " + std::to_string(row));
    }
    term::DoorGotoXY(c.x, c.y);
    term::EnablePaging(20, 12);
    term::LineCount = 19;
    bool checked = false;
    keys.Type("y");
    // The prompt is up when the poll for its answer finds the key.
    struct Look final : platform::Keyboard {
      std::function<void()> look;
      platform::FakeKeyboard* keys;
      bool KeyPressed() override {
        if (look) std::exchange(look, nullptr)();
        return keys->KeyPressed();
      }
      uint8_t ReadKey() override { return keys->ReadKey(); }
    } answer;
    answer.keys = &keys;
    answer.look = [&] {
      checked = true;
      EXPECT_EQ(Row(c.prompt_y, c.prompt_x, std::min(80, c.prompt_x + 9)),
                std::string("More [Y/s]").substr(0, static_cast<size_t>(std::min(10, 81 - c.prompt_x))));
      EXPECT_EQ(Row(1, 1, 5), "row 1") << "the window scrolled";
      test_support::CallerScreen caller;
      caller.Feed(fossil.sent);
      EXPECT_EQ(test_support::CompareWithLocalScreen(caller, 24), "");
    };
    platform::UseKeyboard(&answer);
    term::CountLine();
    platform::UseKeyboard(&keys);
    term::DisablePaging();
    EXPECT_TRUE(checked);
    EXPECT_EQ(Row(1, 1, 5), "row 1");
    // Above the last row the erased prompt's wrapped part blanks the next row's start.
    EXPECT_EQ(Row(24, 1, 6), c.y == 24 ? "row 24" : "    24");
    EXPECT_EQ(Row(c.prompt_y, 60, 80).find("More"), std::string::npos);
    EXPECT_EQ(std::make_pair(term::DoorWhereX(), term::DoorWhereY()), std::make_pair(c.x, c.y));
    test_support::CallerScreen caller;
    caller.Feed(fossil.sent);
    EXPECT_EQ(test_support::CompareWithLocalScreen(caller, 24), "");
  }
}

TEST_F(PagingTest, WriteCountsALineWhenTheTextReachesPastColumn80) {
  term::EnablePaging(100, 12);
  term::DoorWrite(std::string(40, 'a'));  // 41 + 40 > 80
  EXPECT_EQ(term::LineCount, 1);
  term::DoorWriteLn("");
  term::DoorWrite(std::string(39, 'b'));  // 40 + 39 <= 80
  EXPECT_EQ(term::LineCount, 2);
  term::DoorWrite("");
  EXPECT_EQ(term::LineCount, 2);
  term::DoorWriteLn(std::string(200, 'c'));  // one line however long
  EXPECT_EQ(term::LineCount, 3);
  term::DoorClrScr();
  EXPECT_EQ(term::LineCount, 0);
  term::DisablePaging();
  EXPECT_EQ(term::MoreColour, 12);
  term::DoorWriteLn("x");
  EXPECT_EQ(term::LineCount, 0);
}

}  // namespace
