#include "term/paging.h"

#include <gtest/gtest.h>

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
