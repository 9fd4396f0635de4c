#include "term/line_input.h"

#include <gtest/gtest.h>

#include "term_fixture.h"

namespace {

class LineInputTest : public test_support::TermFixture {
 protected:
  std::string Input(const std::string& typed, uint8_t max, bool hebrew = false, bool capitalise = false,
                    bool digits = false) {
    CallerTypes(typed);
    std::string text = "old";
    term::InputLine(text, max, hebrew, capitalise, digits);
    return text;
  }
};

TEST_F(LineInputTest, Modes) {
  struct Case {
    const char* what;
    std::string typed;
    uint8_t max;
    bool hebrew, capitalise, digits;
    std::string text, echo;
  };
  const Case cases[] = {
      {"digits only", "1a2b34\r", 3, false, false, true, "123", "123"},
      {"capitalise", "mAIN sTREET\r", 40, false, true, false, "Main Street", "Main Street"},
      {"backspace", "ab\x08" "c\r", 10, false, false, false, "ac", "ab\x08 \x08" "c"},
      {"backspace on empty sends nothing", "\x08\x08x\r", 10, false, false, false, "x", "x"},
      {"capitalise after backspace to a space", "ab c\x08" "d\r", 10, false, true, false, "Ab D", "Ab C\x08 \x08" "D"},
      {"78 at most", std::string(79, 'k') + "\x08\r", 78, false, false, false, std::string(77, 'k'),
       std::string(78, 'k') + "\x08 \x08"},
      {"0 and 255 ignored", std::string("a\0\xff" "b\r", 5), 10, false, false, false, "ab", "ab"},
      {"controls and high bytes not taken", "a\x1b\x9a\x9b\r", 10, false, false, false, "a\x9a", "a\x9a"},
      {"DEL is backspace", "Helo\x7flo\r", 10, false, false, false, "Hello", "Helo\x08 \x08lo"},
      {"DEL on empty sends nothing", "\x7f" "a\r", 10, false, false, false, "a", "a"},
      {"DEL when full", "abc\x7f" "d\r", 3, false, false, false, "abd", "abc\x08 \x08" "d"},
      {"tab switches the layout", "\tt\tt\r", 10, false, false, false, "\x80t", "\x80t"},
      {"layout keys keep their case when unlisted", "\t1!\r", 10, false, false, false, "1!", "1!"},
  };
  for (const Case& c : cases) {
    fossil.sent.clear();
    EXPECT_EQ(Input(c.typed, c.max, c.hebrew, c.capitalise, c.digits), c.text) << c.what;
    EXPECT_EQ(fossil.sent, c.echo) << c.what;
  }
}

TEST_F(LineInputTest, HebrewTypesRightToLeft) {
  term::DoorGotoXY(40, 5);
  fossil.sent.clear();
  EXPECT_EQ(Input("ab\r", 10, true), "\x90\x99");
  // Each letter is written where the cursor stands and the cursor moves left of it.
  EXPECT_EQ(fossil.sent, "\x99\x1b[5;39H\x90\x1b[5;38H");
  EXPECT_EQ(platform::Screen().CellAt(40, 5).character, 0x99);
  EXPECT_EQ(platform::Screen().CellAt(39, 5).character, 0x90);
  fossil.sent.clear();
  term::DoorGotoXY(40, 6);
  fossil.sent.clear();
  EXPECT_EQ(Input("ab\x08\r", 10, true), "\x99");
  EXPECT_EQ(platform::Screen().CellAt(39, 6).character, ' ');
}

TEST_F(LineInputTest, EveryLayoutKey) {
  const std::string keys = "tcdsvuzjyhlfkonibxg;p.mera,'/qw`";
  std::string expected;
  for (int b = 0x80; b <= 0x9A; ++b) expected += static_cast<char>(b);
  // In the order of the keys above: T..A then the punctuation.
  const std::string letters = std::string("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a", 27) + ",./';";
  std::string typed;
  for (char k : keys) typed += k;
  std::string text = Input("\t" + typed + "\r", 80);
  EXPECT_EQ(text, letters);
}

TEST_F(LineInputTest, EnterIsNeitherStoredNorEchoedAndTheLocalKeyboardTypesToo) {
  door::Session.RemoteActive = false;
  keys.Type("hi\r");
  std::string text;
  term::InputLine(text, 10, false, false, false);
  EXPECT_EQ(text, "hi");
  EXPECT_EQ(Row(1, 1, 3), "hi ");
  EXPECT_EQ(platform::Screen().WhereX(), 3);
}

}  // namespace
