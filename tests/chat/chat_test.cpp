/*
 * Plays a sysop and a caller against the split-screen chat and compares the local screen, the
 * bytes sent to the caller and the chat's own state with what the keys should have produced. A
 * test queues steps with Sysop, Caller and Then. Chat() adds the sysop's Esc and enters
 * chat::ChatMode(), which gets one step each time it goes idle. Queuing alone runs nothing, so
 * checks on the running chat belong in a Then step, while checks on what it leaves behind come
 * after Chat(). The script, the key queue and the sent bytes last for a whole test, so a test that
 * chats several times shares them between its runs.
 */
#include "chat/chat.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>

#include "door/drop_files.h"
#include "platform/record_bytes.h"
#include "support/caller_screen.h"
#include "support/fake_multitasker.h"
#include "term/screen_shadow.h"
#include "term/term_fixture.h"

namespace {

namespace exit_info = door::exit_info;

constexpr char kEsc = 0x1B;
constexpr uint8_t kFull = 0xDB, kLower = 0xDC, kUpper = 0xDF, kLine = 0xC4;

// The chat waits for keys for ever: each time it finds none it plays the next step of the
// script, and once the script is played out it gives up loudly instead of hanging.
class ScriptedMultitasker final : public platform::Multitasker {
 public:
  // DOS and API requests go on to the ordinary fake, so detection answers as it does in other
  // tests and only the idle call is taken over.
  void DosRequest(platform::Registers& r) override { fake.DosRequest(r); }
  void ApiRequest(platform::Registers& r) override { fake.ApiRequest(r); }
  void Idle() override {
    if (!steps.empty()) {
      // The step is taken off the queue before it runs, so the size Chat() reports counts just the
      // steps that were not started.
      std::function<void()> step = std::move(steps.front());
      steps.pop_front();
      step();
      return;
    }
    // The exception unwinds out of ChatMode() and fails the test. The count is not reset between
    // chats, so a test that runs many of them shares one allowance of 1000 idle calls.
    if (++idles_after_script > 1000) throw std::runtime_error("the chat still waits: the sysop's Esc never came");
  }

  platform::FakeMultitasker fake;
  std::deque<std::function<void()>> steps;
  int idles_after_script = 0;
};

class ChatTest : public test_support::TermFixture {
 protected:
  void SetUp() override {
    TermFixture::SetUp();
    platform::UseMultitasker(&script);
    door::Session.SysopName = "Sam Sysop";
  }

  // Each step comes when the chat has handled everything queued before it.
  void Sysop(const std::string& typed) {
    // The text is captured by value because the step runs later, inside Chat(), when the string
    // passed in may be gone.
    script.steps.push_back([this, typed] { keys.Type(typed); });
  }
  void SysopExtended(uint8_t scan) {
    script.steps.push_back([this, scan] { keys.PressExtended(scan); });
  }
  void Caller(const std::string& sent) {
    script.steps.push_back([this, sent] { CallerTypes(sent); });
  }
  // A check that captures locals by reference needs them to live until the chat has run, so the
  // Chat() call belongs in the same scope as those locals.
  void Then(std::function<void()> check) { script.steps.push_back(std::move(check)); }
  // The script so far, then the sysop's Esc.
  void Chat() {
    // The Esc must arrive as the sysop's own key. A script that has switched to typing as the
    // caller has to send Tab again first, or this Esc is ignored and the idle limit ends the test.
    Sysop(std::string(1, kEsc));
    chat::ChatMode();
    // A chat that ended before its script did would leave the checks in it unrun.
    EXPECT_TRUE(script.steps.empty()) << script.steps.size() << " steps of the script never came";
  }

  // Columns 2-79 of a row, trailing blanks dropped.
  std::string Text(int y) const {
    std::string text = Row(y, 2, 79);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  static uint8_t Char(int x, int y) { return platform::Screen().CellAt(x, y).character; }
  static int Fore(int x, int y) { return platform::Screen().CellAt(x, y).attribute & 0x0F; }
  // The low four bits of an attribute are the foreground and bits 4 to 6 the background; the mask
  // drops bit 7. Attribute 0x1C therefore reads as foreground 12 on background 1.
  static int Back(int x, int y) { return (platform::Screen().CellAt(x, y).attribute >> 4) & 0x07; }
  static std::pair<int, int> Cursor() { return {term::DoorWhereX(), term::DoorWhereY()}; }
  std::string CallerSeesOtherwise() const {
    test_support::CallerScreen caller;
    // Everything sent since the test began, or since fossil.sent was last cleared, is replayed on
    // a fresh caller's screen. Its 24 rows are compared with the local ones, and the cursor is
    // looked at only once the cells agree. An empty result means both sides see the same.
    caller.Feed(fossil.sent);
    std::string difference = test_support::CompareWithLocalScreen(caller, 24);
    if (difference.empty() && (caller.CursorX() != term::DoorWhereX() || caller.CursorY() != term::DoorWhereY())) {
      difference = "caller's cursor at " + std::to_string(caller.CursorX()) + "," + std::to_string(caller.CursorY());
    }
    return difference;
  }
  // Where the frame differs from a whole one: both windows' sides and edges.
  static std::string BrokenFrame() {
    // Gives an empty string for a good cell and its position for a bad one, so results can be
    // joined with +. The loops below go on only while nothing is broken, since the next assignment
    // would otherwise wipe out the finding.
    auto expect = [](int x, int y, uint8_t ch, int fore) -> std::string {
      if (Char(x, y) == ch && Fore(x, y) == fore) return "";
      return "cell " + std::to_string(x) + "," + std::to_string(y);
    };
    std::string broken;
    // The sysop's window has its text on rows 6 to 12 inside a frame of colour 8, the caller's on
    // rows 16 to 22 inside one of colour 15.
    for (int y = 6; y <= 12 && broken.empty(); ++y) broken = expect(1, y, kFull, 8) + expect(80, y, kFull, 8);
    for (int y = 16; y <= 22 && broken.empty(); ++y) broken = expect(1, y, kFull, 15) + expect(80, y, kFull, 15);
    // The horizontal edges are half blocks, but rows 13 and 15 end in full blocks at columns 1 and
    // 80, while rows 5 and 23 are half blocks right to the corners.
    for (int x = 1; x <= 80 && broken.empty(); ++x) {
      bool corner = x == 1 || x == 80;
      broken = expect(x, 13, corner ? kFull : kLower, 8) + expect(x, 23, kUpper, 15);
      // The top edges are whole but where the headings stand, from column 16.
      if (x < 16 || x == 80) broken += expect(x, 5, kLower, 8) + expect(x, 15, corner ? kFull : kUpper, 15);
    }
    return broken;
  }

  ScriptedMultitasker script;
};

// The whole picture is checked from inside the chat, before a key is typed, because ChatMode() has
// wiped it by the time it returns.
TEST_F(ChatTest, DrawsTheFrameHeadingsAndHelpBarOnBothScreens) {
  Then([this] {
    // The graded lines of rows 1 and 3, blue to white and back in runs of 10 and 20.
    const int runs[][2] = {{1, 1}, {11, 9}, {21, 7}, {31, 15}, {51, 7}, {61, 9}, {71, 1}};
    for (int y : {1, 3}) {
      EXPECT_EQ(Row(y), std::string(80, static_cast<char>(kLine)));
      // Each pair is the first column of a run and its colour. Only that first cell is looked at,
      // so the run of 15 from column 31 to 50 is checked at 31, and column 80 closes the last run.
      for (const auto& [from, colour] : runs) EXPECT_EQ(Fore(from, y), colour) << from << "," << y;
      EXPECT_EQ(Fore(80, y), 1);
    }
    EXPECT_EQ(Row(2, 24, 56), "VornSoftwares Inline Chatter v1.0");
    // The title takes 33 columns, 24 to 56, which leaves 23 blanks before it and 24 after it, 47
    // in all.
    EXPECT_EQ(Row(2, 1, 23) + Row(2, 57, 80), std::string(47, ' '));
    EXPECT_EQ(Fore(24, 2), 8);
    EXPECT_EQ(Fore(29, 2), 7);
    EXPECT_EQ(Fore(32, 2), 15);
    EXPECT_EQ(Fore(48, 2), 7);
    EXPECT_EQ(Fore(51, 2), 8);
    EXPECT_EQ(Row(4), std::string(80, ' '));
    EXPECT_EQ(Row(5, 16, 28), " [Sam Sysop] ");
    EXPECT_EQ(Fore(18, 5), 10);
    EXPECT_EQ(Row(15, 16, 28), " [Ann Smith] ");
    EXPECT_EQ(Fore(18, 15), 10);
    EXPECT_EQ(Row(14), "       Press CTRL-W to Clear Your Screen or Press CTRL-R to Redraw Screen       ");
    EXPECT_EQ(Fore(1, 14), 1);
    EXPECT_EQ(Back(1, 14), 7);
    EXPECT_EQ(Back(80, 14), 7);
    EXPECT_EQ(Back(1, 15), 0);
    for (int y : {6, 12, 16, 22}) EXPECT_EQ(Row(y, 2, 79), std::string(78, ' ')) << y;
    EXPECT_EQ(Row(24), std::string(80, ' '));
    EXPECT_EQ(BrokenFrame(), "");
    EXPECT_EQ(Cursor(), std::make_pair(2, 6));
    EXPECT_EQ(CallerSeesOtherwise(), "");
    EXPECT_TRUE(chat::ChatActive);
  });
  Chat();
  EXPECT_FALSE(chat::ChatActive);
  // Called directly, ChatMode() ends with 24 blank rows. The Alt-C test further down starts it
  // from a key and expects the earlier screen back.
  for (int y = 1; y <= 24; ++y) EXPECT_EQ(Row(y), std::string(80, ' ')) << y;
  EXPECT_EQ(fossil.Count(0x08), 1u);  // the flush before the screen is drawn
}

// The heading starts at column 16 and adds four characters around the name. With 60 characters of
// name it ends at column 16 + 64 - 1 = 79, so one more would overwrite the frame at column 80.
TEST_F(ChatTest, ALongSysopNameIsCutAndTheFrameStaysWhole) {
  struct Case {
    size_t length;
    size_t shown;
  };
  for (const Case c : {Case{60, 60}, Case{61, 60}, Case{200, 60}, Case{255, 60}}) {
    SCOPED_TRACE(c.length);
    // Without this the replay for the caller's screen would begin with the bytes of the earlier,
    // differently named chats.
    fossil.sent.clear();
    std::string name;
    for (size_t i = 0; i < c.length; ++i) name += static_cast<char>('a' + i % 26);
    door::Session.SysopName = name;
    Then([this, name, c] {
      EXPECT_EQ(Row(5, 16, static_cast<int>(19 + c.shown)), " [" + name.substr(0, c.shown) + "] ");
      EXPECT_EQ(BrokenFrame(), "");
      EXPECT_EQ(Cursor(), std::make_pair(2, 6));
      EXPECT_EQ(CallerSeesOtherwise(), "");
    });
    Chat();
  }
}

TEST_F(ChatTest, EachPartyTypesInItsOwnWindowAndTheCursorFollowsWhoTypedLast) {
  Sysop("Hello");
  Then([this] {
    EXPECT_EQ(Text(6), "Hello");
    EXPECT_EQ(Fore(2, 6), 11);
    // Text starts at column 2, so after five characters the cursor stands at column 7.
    EXPECT_EQ(Cursor(), std::make_pair(7, 6));
  });
  Caller("Hi there");
  Then([this] {
    EXPECT_EQ(Text(16), "Hi there");
    EXPECT_EQ(Fore(2, 16), 14);
    EXPECT_EQ(Cursor(), std::make_pair(10, 16));
    EXPECT_EQ(Text(6), "Hello");
  });
  Sysop("!\rNext");
  // The first Enter ends "Hi there" and the second leaves row 17 empty, so the text lands on row
  // 18.
  Caller("\r\rtwo down");
  Then([this] {
    EXPECT_EQ(Text(6), "Hello!");
    EXPECT_EQ(Text(7), "Next");
    // The "!" was typed after the caller had written in colour 14, so the sysop's colour has to be
    // set again when the typing changes sides.
    EXPECT_EQ(Fore(7, 6), 11);
    EXPECT_EQ(Text(16), "Hi there");
    EXPECT_EQ(Text(17), "");
    EXPECT_EQ(Text(18), "two down");
    // The current rows are kept as screen rows, 6 to 12 for the sysop and 16 to 22 for the caller,
    // not as counts from the window's top.
    EXPECT_EQ(chat::ChatState.SysopRow, 7);
    EXPECT_EQ(chat::ChatState.CallerRow, 18);
    EXPECT_EQ(Cursor(), std::make_pair(10, 18));
    EXPECT_EQ(CallerSeesOtherwise(), "");
  });
  // Keys that do nothing write nothing into either window.
  Caller(std::string("\x01\x07\x0b\x1b\xff", 5));
  Sysop(std::string("\x02\x0c\x1a", 3));
  Then([this] {
    EXPECT_EQ(Text(18), "two down");
    EXPECT_EQ(Text(7), "Next");
    EXPECT_EQ(BrokenFrame(), "");
  });
  Chat();
}

// The 78th character fills a row and sets off the wrap. The last space in positions 2 to 77
// decides it: what follows moves down and the space itself stays. With 72 x's, a space and
// "hello", the space is in 73, so "hello" moves and the cursor lands at column 2 + 5 = 7 of the
// next row. With no such space nothing moves.
TEST_F(ChatTest, AFullRowCarriesItsLastWordToTheNextRow) {
  struct Case {
    const char* name;
    std::string typed;  // on the top row of the sysop's window, or of the caller's
    std::string upper, lower;
    // With nothing carried the cursor stays after the full row until the next key.
    int cursor_x, cursor_row;  // the row counted from the window's top
  };
  const std::string x72(72, 'x');
  const std::string x78(78, 'x');
  const Case cases[] = {
      {"no space: nothing carried", x78, x78, "", 80, 0},
      {"no space: the next character starts the next row", x78 + "n", x78, "n", 3, 1},
      {"five-letter word after a space in 73", x72 + " hello", x72 + " ", "hello", 7, 1},
      {"the 78th a space: the word and the space", std::string(70, 'x') + " abcdef ", std::string(70, 'x') + " ",
       "abcdef ", 9, 1},
      {"a space in position 1 does not count", " " + std::string(77, 'x'), " " + std::string(77, 'x'), "", 80, 0},
      {"a space in position 2 does", "x " + std::string(76, 'y'), "x ", std::string(76, 'y'), 78, 1},
      {"only the 78th a space: nothing carried", std::string(77, 'x') + " ", std::string(77, 'x') + " ", "", 80, 0},
  };
  // Pads to the full 78 columns, so that remains of a carried word on the upper row show up. The
  // text must not be longer than 78, or the subtraction would wrap.
  auto padded = [](const std::string& text) { return text + std::string(78 - text.size(), ' '); };
  for (bool caller : {false, true}) {
    // Each case is a chat of its own, so this also needs ChatMode() to start with empty windows
    // and the current rows back at the top.
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (caller ? " (caller)" : " (sysop)"));
      const int top = caller ? 16 : 6;
      if (caller) Caller(c.typed);
      else Sysop(c.typed);
      // The case and the padding helper are captured by reference; that holds because Chat() plays
      // this step before the loop moves on.
      Then([this, &c, &padded, top, caller] {
        EXPECT_EQ(Row(top, 2, 79), padded(c.upper));
        EXPECT_EQ(Row(top + 1, 2, 79), padded(c.lower));
        if (!c.lower.empty()) {
          EXPECT_EQ(Fore(2, top + 1), caller ? 14 : 11);
        }
        // When nothing is carried the cursor and the current row part company: the cursor waits at
        // column 80 of the full row, while the state checked below already names the next one.
        EXPECT_EQ(Cursor(), std::make_pair(c.cursor_x, top + c.cursor_row));
        EXPECT_EQ(BrokenFrame(), "");
        EXPECT_EQ(CallerSeesOtherwise(), "");
        // The texts agree with the screen, and the row below is the current one.
        const chat::ChatRecord& state = chat::ChatState;
        // The top row's text is at index 0 for the sysop and at index 2 for the caller. It is
        // compared without padding, because a space kept at the end of the row cannot be told from
        // a blank on the screen.
        EXPECT_EQ(caller ? state.CallerLines[2] : state.SysopLines[0], c.upper);
        EXPECT_EQ(caller ? state.CallerLines[3] : state.SysopLines[1], c.lower);
        EXPECT_EQ(caller ? chat::ChatState.CallerRow : chat::ChatState.SysopRow, top + 1);
      });
      Chat();
    }
  }
}

TEST_F(ChatTest, FillingTheBottomRowScrollsThatWindowOnly) {
  Caller("caller's line");
  // Six Enters bring the z's to row 12, the bottom one. The 78th character then carries "hello"
  // off that row, which scrolls the window once: "one" is lost, the z's move to row 11 and "hello"
  // takes row 12.
  Sysop("one\rtwo\rthree\rfour\rfive\rsix\r" + std::string(72, 'z') + " hello");
  Then([this] {
    const char* rows[] = {"two", "three", "four", "five", "six"};
    for (int y = 6; y <= 10; ++y) EXPECT_EQ(Text(y), rows[y - 6]) << y;
    // The full width is compared, since the carried word must be blanked before or while its row
    // moves up.
    EXPECT_EQ(Row(11, 2, 79), std::string(72, 'z') + std::string(6, ' '));
    EXPECT_EQ(Text(12), "hello");
    EXPECT_EQ(Cursor(), std::make_pair(7, 12));
    EXPECT_EQ(Text(16), "caller's line");
    for (int y = 17; y <= 22; ++y) EXPECT_EQ(Text(y), "") << y;
    EXPECT_EQ(BrokenFrame(), "");
    EXPECT_EQ(CallerSeesOtherwise(), "");
  });
  // Enter on the bottom row scrolls again and leaves that row empty.
  Sysop("\r");
  Then([this] {
    EXPECT_EQ(Text(6), "three");
    EXPECT_EQ(Text(11), "hello");
    EXPECT_EQ(Text(12), "");
    EXPECT_EQ(Cursor(), std::make_pair(2, 12));
    EXPECT_EQ(chat::ChatState.SysopRow, 12);
  });
  Sysop("end");
  Then([this] {
    EXPECT_EQ(Text(12), "end");
    EXPECT_EQ(Text(16), "caller's line");
    EXPECT_EQ(CallerSeesOtherwise(), "");
  });
  Chat();
}

TEST_F(ChatTest, TheCallersWindowScrollsAtRow22) {
  Sysop("sysop");
  std::string lines;
  // Eight lines and "last" make nine for a window of seven rows, so "aaa" and "bbb" scroll away
  // and row 16 starts with "ccc".
  for (char c = 'a'; c <= 'h'; ++c) lines += std::string(3, c) + "\r";
  Caller(lines + "last");
  Then([this] {
    for (int y = 16; y <= 21; ++y) EXPECT_EQ(Text(y), std::string(3, static_cast<char>('c' + y - 16))) << y;
    EXPECT_EQ(Text(22), "last");
    EXPECT_EQ(Text(6), "sysop");
    EXPECT_EQ(BrokenFrame(), "");
    EXPECT_EQ(CallerSeesOtherwise(), "");
  });
  Chat();
}

TEST_F(ChatTest, Backspace) {
  struct Case {
    const char* name;
    std::string typed;
    std::string row6, row7;
    std::pair<int, int> cursor;
  };
  const std::string x78(78, 'x');
  // At the start of a row one backspace both goes up and erases there: "abc", Enter, backspace
  // leaves "ab". A full row counts as left already, so after 78 x's the key goes up from row 7 and
  // blanks column 79, and a new character fits in there again.
  const Case cases[] = {
      {"erases the last character", "abc\b", "ab", "", {4, 6}},
      {"does nothing at the start of the top row", "\b\b", "", "", {2, 6}},
      {"takes out what was typed, then stops", "ab\b\b\b", "", "", {2, 6}},
      {"at the start of an empty row goes up and erases there", "abc\r\b", "ab", "", {4, 6}},
      {"goes up to an empty row and erases nothing", "\r\b", "", "", {2, 6}},
      {"goes up to a full row and blanks its column 79", x78 + "\b", std::string(77, 'x'), "", {79, 6}},
      {"the next character fills that row again", x78 + "\bZ", std::string(77, 'x') + "Z", "", {80, 6}},
      {"DEL is backspace too", "abc\x7f\r\x7f", "a", "", {3, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sysop(c.typed);
    Then([this, &c] {
      EXPECT_EQ(Text(6), c.row6);
      EXPECT_EQ(Text(7), c.row7);
      // The stored text has to shrink with the screen, because wrapping and Ctrl-R would otherwise
      // work with characters that were erased.
      EXPECT_EQ(chat::ChatState.SysopLines[0], c.row6);
      EXPECT_EQ(Cursor(), c.cursor);
      EXPECT_EQ(BrokenFrame(), "");
      EXPECT_EQ(CallerSeesOtherwise(), "");
    });
    Chat();
  }
}

// The Backspace key of most terminals sends DEL: the caller's window erases, and neither
// screen shows the house glyph.
TEST_F(ChatTest, TheCallersDelErasesInTheCallersWindow) {
  // Two DELs cut "Helo" to "He" and "lo" makes it "Helo" again. On the next row one DEL removes
  // the x, the other goes up and takes the o, and "!" gives "Hel!" with the cursor at column 6.
  Caller("Helo\x7f\x7flo\rx\x7f\x7f!");
  Then([this] {
    EXPECT_EQ(Text(16), "Hel!");
    EXPECT_EQ(Text(17), "");
    EXPECT_EQ(chat::ChatState.CallerLines[2], "Hel!");
    EXPECT_EQ(Cursor(), std::make_pair(6, 16));
    EXPECT_EQ(fossil.sent.find('\x7f'), std::string::npos);
    EXPECT_EQ(BrokenFrame(), "");
    EXPECT_EQ(CallerSeesOtherwise(), "");
  });
  Chat();
}

TEST_F(ChatTest, CtrlYBlanksTheCurrentRowInEitherWindow) {
  Sysop("first\rsecond");
  Caller("mine\rgone");
  Sysop("\x19");
  Caller("\x19");
  Then([this] {
    EXPECT_EQ(Text(6), "first");
    EXPECT_EQ(Row(7, 2, 79), std::string(78, ' '));
    EXPECT_EQ(Text(16), "mine");
    EXPECT_EQ(Row(17, 2, 79), std::string(78, ' '));
    // Blanking leaves the cursor behind the 78 columns it covers, yet the row counts as empty: the
    // next characters, "new", start at column 2.
    EXPECT_EQ(Cursor(), std::make_pair(80, 17));
    EXPECT_EQ(BrokenFrame(), "");
  });
  Caller("new");
  Sysop("again");
  Then([this] {
    EXPECT_EQ(Text(17), "new");
    EXPECT_EQ(Text(7), "again");
    EXPECT_EQ(Cursor(), std::make_pair(7, 7));
    EXPECT_EQ(CallerSeesOtherwise(), "");
  });
  Chat();
}

// Besides blanking the rows, the key must send that party's typing back to the top of its window,
// which the texts typed afterwards show. The other window keeps its rows.
TEST_F(ChatTest, CtrlWClearsOnlyTheWindowOfWhoeverPressedIt) {
  Sysop("sysop one\rsysop two");
  Caller("caller one\rcaller two");
  Caller("\x17");
  Then([this] {
    for (int y = 16; y <= 22; ++y) EXPECT_EQ(Row(y, 2, 79), std::string(78, ' ')) << y;
    EXPECT_EQ(Text(6), "sysop one");
    EXPECT_EQ(Text(7), "sysop two");
    EXPECT_EQ(chat::ChatState.CallerRow, 16);
  });
  Caller("fresh");
  Sysop("\x17");
  Then([this] {
    for (int y = 6; y <= 12; ++y) EXPECT_EQ(Row(y, 2, 79), std::string(78, ' ')) << y;
    EXPECT_EQ(Text(16), "fresh");
    EXPECT_EQ(BrokenFrame(), "");
  });
  Sysop("top");
  Then([this] {
    EXPECT_EQ(Text(6), "top");
    EXPECT_EQ(Cursor(), std::make_pair(5, 6));
    EXPECT_EQ(CallerSeesOtherwise(), "");
  });
  Chat();
}

TEST_F(ChatTest, CtrlRRedrawsEverythingWithTheCursorInThePressersWindow) {
  Sysop("said\rby the sysop");
  Caller("and the caller");
  Then([] {
    // Something outside the windows' texts, as a time warning leaves on the screen.
    platform::Screen().GotoXY(30, 8);
    platform::Screen().Write("Warning, Only 2 Minutes left...");
  });
  // The warning was written straight to the local screen and is in neither window's stored text.
  // Redrawing from those texts must remove it and leave both screens alike again.
  Caller("\x12");
  Then([this] {
    EXPECT_EQ(Text(6), "said");
    EXPECT_EQ(Text(7), "by the sysop");
    EXPECT_EQ(Text(8), "");
    EXPECT_EQ(Text(16), "and the caller");
    EXPECT_EQ(Fore(2, 7), 11);
    EXPECT_EQ(Fore(2, 16), 14);
    EXPECT_EQ(Cursor(), std::make_pair(16, 16));
    EXPECT_EQ(BrokenFrame(), "");
    EXPECT_EQ(CallerSeesOtherwise(), "");
  });
  Sysop("\x12");
  // The same key from the sysop puts the cursor behind the sysop's text instead: "by the sysop"
  // has 12 characters, so column 14 of row 7.
  Then([] { EXPECT_EQ(Cursor(), std::make_pair(14, 7)); });
  Chat();
}

TEST_F(ChatTest, TabLetsTheSysopTypeAsTheCaller) {
  Sysop("\tas caller");
  Then([this] {
    // Tab itself is not written anywhere; it flips this switch, and the sysop's keys then take the
    // caller's window, colour and key rules until the next Tab.
    EXPECT_TRUE(chat::ChatState.TypeAsCaller);
    EXPECT_EQ(Text(16), "as caller");
    EXPECT_EQ(Fore(2, 16), 14);
    EXPECT_EQ(Text(6), "");
  });
  // Esc in this mode is a key of the caller's, which the chat ignores.
  Sysop(std::string(1, kEsc) + "!");
  Then([this] {
    EXPECT_TRUE(chat::ChatActive);
    EXPECT_EQ(Text(16), "as caller!");
  });
  Sysop("\tback");
  Then([this] {
    EXPECT_FALSE(chat::ChatState.TypeAsCaller);
    EXPECT_EQ(Text(6), "back");
    EXPECT_EQ(Text(16), "as caller!");
    EXPECT_EQ(Cursor(), std::make_pair(6, 6));
    EXPECT_EQ(CallerSeesOtherwise(), "");
  });
  Chat();
  EXPECT_FALSE(chat::ChatActive);
}

// Should one of these Escs end the chat, Chat() would also report the steps left in the script.
TEST_F(ChatTest, TheCallersEscNeverEndsTheChat) {
  Caller(std::string(3, kEsc));
  Then([] { EXPECT_TRUE(chat::ChatActive); });
  Caller("still here");
  Then([this] { EXPECT_EQ(Text(16), "still here"); });
  Chat();
  EXPECT_FALSE(chat::ChatActive);
}

TEST_F(ChatTest, EndingTheChatAnswersTheCallersRequest) {
  auto& record = door::ExitInfo.bytes;
  platform::PutWord(record, exit_info::kPages, 3);
  platform::PutByte(record, exit_info::kChatRequest, 1);
  platform::PutText(record, exit_info::kChatReason, 80, "Please help with my upload");
  platform::PutWord(record, exit_info::kTimeLeft, 45);
  // This is a copy, whereas record refers to the live drop file data, so the two can be compared
  // during and after the chat.
  const auto before = record;
  Then([&] {
    // Nothing is changed while the chat runs.
    EXPECT_EQ(record, before);
  });
  Chat();
  EXPECT_EQ(platform::GetWord(record, exit_info::kPages), 0);
  EXPECT_EQ(platform::GetByte(record, exit_info::kChatRequest), 0);
  EXPECT_EQ(platform::GetText(record, exit_info::kChatReason, 80), "");
  for (size_t i = 0; i < record.size(); ++i) {
    // Emptying the reason changes just its length byte, so the old characters behind it stay and
    // are compared too. The page count takes two bytes. The time left, set to 45 above, must come
    // through untouched.
    if (i == exit_info::kPages || i == exit_info::kPages + 1 || i == exit_info::kChatRequest ||
        i == exit_info::kChatReason)
      continue;
    EXPECT_EQ(record[i], before[i]) << "offset " << i;
  }
  EXPECT_EQ(term::StatusPageText(6).text, "Chat Reason: User didnt request a Chat");
}

TEST_F(ChatTest, AltCSavesTheScreenRunsTheChatAndGivesEverythingBack) {
  term::DoorGotoXY(5, 3);
  term::SetFore(12);
  term::SetBack(1);
  term::DoorWrite("before the chat");
  term::DoorGotoXY(1, 20);
  term::SetFore(2);
  term::SetBack(0);
  term::DoorWrite("row twenty");
  const uint8_t attribute = platform::Screen().Attribute();
  auto& record = door::ExitInfo.bytes;
  platform::PutByte(record, exit_info::kChatRequest, 1);
  platform::PutText(record, exit_info::kChatReason, 80, "a question");

  SysopExtended(platform::scan::kAltC);  // inside the chat: nothing
  SysopExtended(platform::scan::kF6);    // a status page, nothing in either window
  Sysop("hi");
  Then([this] {
    EXPECT_TRUE(chat::ChatActive);
    EXPECT_EQ(Text(6), "hi");
    EXPECT_EQ(term::StatusPage, 6);
    EXPECT_EQ(BrokenFrame(), "");
    EXPECT_EQ(Row(2, 24, 56), "VornSoftwares Inline Chatter v1.0");
  });
  Sysop(std::string(1, kEsc));
  // Chat() is not used here. The key is put in the queue first, and DoorReadKey() then runs the
  // whole chat inside this one call, playing the steps above, and reports no key because Alt-C was
  // used up.
  keys.PressExtended(platform::scan::kAltC);
  EXPECT_EQ(term::DoorReadKey(), term::kNoKey);

  EXPECT_FALSE(chat::ChatActive);
  EXPECT_EQ(platform::GetByte(record, exit_info::kChatRequest), 0);
  EXPECT_EQ(platform::GetText(record, exit_info::kChatReason, 80), "");
  EXPECT_EQ(Row(3, 5, 19), "before the chat");
  EXPECT_EQ(Fore(5, 3), 12);
  EXPECT_EQ(Back(5, 3), 1);
  EXPECT_EQ(Row(20, 1, 10), "row twenty");
  EXPECT_EQ(Fore(1, 20), 2);
  EXPECT_EQ(Cursor(), std::make_pair(11, 20));
  // The door's own idea of the colours and the screen's attribute are separate, so both have to be
  // put back, or later text would come out in the chat's colours.
  EXPECT_EQ(term::CurFore, 2);
  EXPECT_EQ(term::CurBack, 0);
  EXPECT_EQ(platform::Screen().Attribute(), attribute);
  EXPECT_EQ(CallerSeesOtherwise(), "");
}

TEST_F(ChatTest, TheCallerSeesTheSysopsPictureThroughAWholeChat) {
  Sysop("Hello, this is the sysop. How can I help you today? I see you paged me twice.");
  Caller("Hi! My upload stopped halfway through and I'd like to know what happened to it.");
  // A hex escape swallows every hex digit that follows it. The text after \x19 can start with "g",
  // but one starting with "a" to "f" or a digit would need a split literal.
  Sysop("\r\rLet me look.\b\b\b\bcheck\x19gone\r");
  Caller("\x17thanks a lot\rbye\b\b\b");
  // The three backspaces above removed "bye" and left the caller on an empty row 17, so the text
  // typed as the caller goes there. The second Tab makes the Ctrl-R the sysop's own.
  Sysop("\tfrom the sysop\t\x12");
  Then([this] {
    EXPECT_EQ(Text(16), "thanks a lot");
    EXPECT_EQ(Text(17), "from the sysop");
    EXPECT_EQ(BrokenFrame(), "");
    EXPECT_EQ(CallerSeesOtherwise(), "");
  });
  Chat();
}

}  // namespace
