/*
 * Pins down what the door sends a caller, and what the local screen shows, for the same colour,
 * cursor, clear and text calls. A fake driver records the bytes and calls; tests compare them with
 * exact ANSI or AVATAR codes, or feed them to an emulated terminal and compare the two pictures.
 * Colours live in globals that carry over from call to call, so the order of calls within a test
 * decides the codes expected.
 */
#include "term/dual_output.h"

#include <gtest/gtest.h>

#include "door/drop_files.h"
#include "platform/local_console.h"
#include "support/bbs_fixture.h"
#include "support/fake_fossil.h"
#include "term/paging.h"

namespace {

using test_support::FakeFossil;

class DualOutputTest : public test_support::BbsFixture {
 protected:
  void SetUp() override {
    BbsFixture::SetUp();
    door::Session = door::SessionInfo{};
    door::Session.RemoteActive = true;
    door::Session.Baud = 9600;
    term::LocalEchoOff = false;
    // These do not agree with DoorAttr below: ANSI codes are built from CurFore and CurBack, the
    // local attribute from DoorAttr. After SetFore(14) the caller therefore gets background 44
    // while the local cell is 0x0E, until SetBack brings the two together.
    term::CurFore = 15;
    term::CurBack = 1;
    term::DoorAttr = 0;
    platform::Screen().SetWindow(1, 1, 80, 24);
  }
  void Mode(bool ansi, bool avatar) {
    door::Session.AnsiMode = ansi;
    door::Session.AvatarMode = avatar;
  }
  // What the caller receives for one operation.
  template <typename Operation>
  std::string Sent(Operation operation) {
    // Only the bytes are dropped; the recorded calls and the colour globals stay, so each result
    // still depends on the operations before it.
    fossil.sent.clear();
    operation();
    return fossil.sent;
  }
  FakeFossil fossil;
};

// Takes ints so that values above 0x7F need no cast.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

TEST_F(DualOutputTest, AnsiCodesForEachOperation) {
  Mode(true, false);
  term::CurBack = 0;
  // Colour 12 is 8 + 4: the 8 becomes the leading 1, and 4, red on the PC, becomes ANSI red, 31.
  // Blue and red trade places this way, so 3 gives 36 and 6 gives 43. A dark foreground is
  // preceded by a reset, as brightness can't be taken off otherwise; a bright one needs none.
  EXPECT_EQ(Sent([] { term::SetFore(12); }), "\x1b[1;31;40m");
  EXPECT_EQ(Sent([] { term::SetFore(7); }), "\x1b[0m\x1b[0;37;40m");
  EXPECT_EQ(Sent([] { term::SetFore(3); }), "\x1b[0m\x1b[0;36;40m");
  EXPECT_EQ(Sent([] { term::SetFore(11); }), "\x1b[1;36;40m");
  term::CurFore = 14;
  // A background change also resets first, so the foreground has to be sent again with it: 14
  // comes back as 1;33.
  EXPECT_EQ(Sent([] { term::SetBack(1); }), "\x1b[0m\x1b[1;33;44m");
  EXPECT_EQ(Sent([] { term::SetBack(6); }), "\x1b[0m\x1b[1;33;43m");
  // ANSI mode drops a foreground above 15 and a background above 7 without sending anything.
  EXPECT_EQ(Sent([] { term::SetFore(16); }), "");
  EXPECT_EQ(Sent([] { term::SetBack(8); }), "");
  EXPECT_EQ(Sent([] { term::DoorClrScr(); }), "\x1b[2J");
  EXPECT_EQ(Sent([] { term::DoorClrEol(); }), "\x1b[K");
  // The call takes column then row; the code carries row then column.
  EXPECT_EQ(Sent([] { term::DoorGotoXY(5, 10); }), "\x1b[10;5H");
  EXPECT_EQ(Sent([] { term::DoorGotoXY(80, 1); }), "\x1b[1;80H");
}

TEST_F(DualOutputTest, AvatarCodesForEachOperation) {
  Mode(true, true);  // both set: AVATAR wins
  // Each AVATAR colour code carries the whole attribute, so the steps build on this 0x07:
  // foreground 12 gives 0x0C, background 1 gives 0x1C, foreground 16 keeps the background and sets
  // the blink bit for 0x90, and background 8 clears the background but keeps the blink for 0x80.
  term::DoorAttr = 0x07;
  EXPECT_EQ(Sent([] { term::SetFore(12); }), Bytes({0x16, 0x01, 0x0C}));
  EXPECT_EQ(Sent([] { term::SetBack(1); }), Bytes({0x16, 0x01, 0x1C}));
  EXPECT_EQ(Sent([] { term::SetFore(16); }), Bytes({0x16, 0x01, 0x90}));  // black with blink
  EXPECT_EQ(Sent([] { term::SetBack(8); }), Bytes({0x16, 0x01, 0x80}));   // background 0
  EXPECT_EQ(Sent([] { term::DoorClrScr(); }), Bytes({0x0C}));
  EXPECT_EQ(Sent([] { term::DoorClrEol(); }), Bytes({0x16, 0x07}));
  EXPECT_EQ(Sent([] { term::DoorGotoXY(5, 10); }), Bytes({0x16, 0x08, 0x0A, 0x05}));
}

TEST_F(DualOutputTest, ColourStateOnTheLocalSide) {
  Mode(true, false);
  platform::Screen().SetAttribute(0x4E);  // drawn directly by someone else: not the door's
  term::DoorAttr = 0x17;
  // Built on DoorAttr, 0x17 becomes 0x1A; built on the screen's own 0x4E it would have been 0x4A,
  // with a background the caller never had.
  term::SetFore(10);
  EXPECT_EQ(term::CurFore, 10);
  EXPECT_EQ(term::DoorAttr, 0x1A);
  EXPECT_EQ(platform::Screen().Attribute(), 0x1A);
  term::SetBack(4);
  EXPECT_EQ(term::CurBack, 4);
  EXPECT_EQ(term::DoorAttr, 0x4A);
  term::SetFore(16);  // ANSI: no effect anywhere
  EXPECT_EQ(term::CurFore, 10);
  EXPECT_EQ(term::DoorAttr, 0x4A);
  // Left on after a colour change, this flag would keep all later text off the local screen.
  EXPECT_FALSE(term::LocalEchoOff);
}

TEST_F(DualOutputTest, TextReachesBothSidesAndCodesOnlyTheCaller) {
  Mode(true, false);
  platform::TextScreen& screen = platform::Screen();
  term::SetFore(14);
  term::DoorWrite("Hi");
  term::DoorWriteLn("!");
  EXPECT_EQ(screen.CellAt(1, 1), (platform::Cell{'H', 0x0E}));  // DoorAttr starts at 0
  // Directly after "Hi", so the ten bytes of the colour code took up no local cells.
  EXPECT_EQ(screen.CellAt(3, 1).character, '!');
  EXPECT_EQ(screen.CellAt(4, 1).character, ' ');
  EXPECT_EQ(screen.WhereY(), 2);
  EXPECT_EQ(fossil.sent, "\x1b[1;33;44mHi!\r\n");
}

TEST_F(DualOutputTest, EveryCharacterIsPrecededByACarrierTest) {
  Mode(true, false);
  term::DoorWrite("abc");
  // One test and one transmit for each byte, in that order, so a lost carrier is noticed before
  // the next byte and not after the whole string.
  EXPECT_EQ(fossil.Trace(), "STSTST");
  // DX holds the port number in a FOSSIL call.
  for (const auto& call : fossil.calls) EXPECT_EQ(call.dx, 0);
}

TEST_F(DualOutputTest, LocalEchoOffSendsToTheCallerOnly) {
  Mode(true, false);
  term::LocalEchoOff = true;
  term::DoorWrite("xyz");
  term::LocalEchoOff = false;
  EXPECT_EQ(fossil.sent, "xyz");
  EXPECT_EQ(platform::Screen().CellAt(1, 1).character, ' ');
}

TEST_F(DualOutputTest, LocalSessionNeverCallsTheDriver) {
  Mode(true, false);
  door::Session.RemoteActive = false;
  term::SetFore(12);
  term::DoorWriteLn("local");
  term::DoorClrScr();
  term::DoorGotoXY(3, 3);
  // Looks at the calls and not just the bytes, so a carrier test in a local session would fail
  // too.
  EXPECT_TRUE(fossil.calls.empty());
  EXPECT_EQ(platform::Screen().WhereX(), 3);
}

TEST_F(DualOutputTest, ClearScreenKeepsTheStatusRowAndResetsTheLineCount) {
  Mode(true, false);
  platform::TextScreen& screen = platform::Screen();
  // Row 25 lies outside the 24-row window, which is why a clear of the window must leave it alone.
  screen.PutCell(1, 25, {'S', 0x70});
  term::DoorWrite("text");
  term::LineCount = 7;
  term::DoorClrScr();
  EXPECT_EQ(screen.CellAt(1, 1).character, ' ');
  EXPECT_EQ(screen.CellAt(1, 25).character, 'S');
  EXPECT_EQ(term::LineCount, 0);
  EXPECT_EQ(term::DoorWhereX(), 1);
  EXPECT_EQ(term::DoorWhereY(), 1);
}

TEST_F(DualOutputTest, CarrierGoneDuringOutputEndsTheVisit) {
  Mode(true, false);
  // "a" and "b" go out, then the test before "c" finds no carrier and the visit ends with exit
  // code 1.
  fossil.carrier_after_transmits = 2;
  EXPECT_EQ(ExitCodeOf([] { term::DoorWrite("abcdef"); }), 1);
  EXPECT_EQ(fossil.sent, "ab");
  EXPECT_EQ(notices.lines, std::vector<std::string>{"Carrier lost, returning to board..."});
  EXPECT_EQ(fossil.Trace().back(), 'D');  // the driver is released on the way out
}

}  // namespace

#include "support/caller_screen.h"

namespace {

// A scripted screen: the caller's terminal, fed exactly what was sent, shows what the
// door's local screen shows.
void DrawScript() {
  // Both colours are set through the door before any text, because the fixture's globals disagree
  // and the two screens would differ from the first cell.
  term::SetBack(0);
  term::DoorClrScr();
  term::SetFore(9);
  term::SetBack(1);
  // 1 + 78 characters fill columns 1 to 79, leaving column 80 for the corner, which is drawn in
  // another colour.
  term::DoorWrite("\xDA" + std::string(78, '\xC4'));
  term::SetFore(0);
  term::DoorWrite("\xBF");  // column 80: the cursor goes on to row 2 at once
  term::SetFore(14);
  term::SetBack(0);
  term::DoorWriteLn("Row two, yellow");
  term::DoorGotoXY(30, 10);
  term::SetFore(12);
  term::DoorWrite("at 30,10 light red");
  // Clearing from column 35 leaves just "at 30" of the text, in columns 30 to 34.
  term::DoorGotoXY(35, 10);
  term::DoorClrEol();
  term::SetFore(3);
  term::SetBack(4);
  term::DoorGotoXY(1, 12);
  term::DoorWrite("cyan on red \xB0\xB1\xB2\xDB");
  term::SetBack(0);
  term::SetFore(7);
  term::DoorGotoXY(1, 23);
  // From row 23 the first line ends on row 24, and the next two each scroll the window by one. The
  // 80 characters that follow wrap at once and scroll it a third time, which puts them on row 23
  // and the last text on row 24.
  for (int i = 0; i < 3; ++i) term::DoorWriteLn("scrolling line " + std::to_string(i));
  term::DoorWrite(std::string(80, 'x'));
  term::DoorWrite("after the wrap");
}

TEST_F(DualOutputTest, TheCallersTerminalShowsWhatTheLocalScreenShows) {
  Mode(true, false);
  DrawScript();
  test_support::CallerScreen caller;
  caller.Feed(fossil.sent);
  EXPECT_EQ(test_support::CompareWithLocalScreen(caller), "");
  EXPECT_EQ(caller.CursorX(), platform::Screen().WhereX());
  // Three rows of scrolling bring row 10 to row 7 and row 12 to row 9.
  EXPECT_EQ(caller.CursorY(), platform::Screen().WhereY());
  // The picture holds what the script drew, three rows scrolled up.
  EXPECT_EQ(platform::Screen().CellAt(30, 7), (platform::Cell{'a', 0x0C}));
  EXPECT_EQ(platform::Screen().CellAt(1, 9), (platform::Cell{'c', 0x43}));
  EXPECT_EQ(platform::Screen().CellAt(80, 23).character, 'x');
  EXPECT_EQ(platform::Screen().CellAt(1, 24).character, 'a');
}

// Another user's text: each byte the caller's emulation acts on reaches him as a square,
// the bytes it shows as glyphs pass, and the local screen gets every byte as it was.
TEST_F(DualOutputTest, ForeignTextIsHarmlessToTheCallerAndRawLocally) {
  struct Case {
    bool avatar;
    std::string text;
    std::string caller;
  };
  // Thirteen bytes, each replaced by one square, so the text keeps its length and the columns
  // after it stay in step.
  const std::string all_acted_on = Bytes({0x05, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x18, 0x1A, 0x1B});
  const Case cases[] = {
      {false, "Eve\x1b[2J", "Eve\xfe[2J"},
      {false, all_acted_on, std::string(all_acted_on.size(), '\xfe')},
      // Glyphs in ANSI, command leads in AVATAR.
      {false, Bytes({0x01, 0x16, 0x19, 0x03}), Bytes({0x01, 0x16, 0x19, 0x03})},
      {true, Bytes({0x01, 0x16, 0x19, 0x03}), Bytes({0x01, 0xFE, 0xFE, 0x03})},
      {true, "A\x0c" "B\x16\x08\x01\x01", "A\xfe" "B\xfe\xfe\x01\x01"},
      {false, "Plain name \xb0\x80", "Plain name \xb0\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    Mode(true, c.avatar);
    platform::TextScreen& screen = platform::Screen();
    screen.ClearWindow();
    // Copied after the clear, so the raw write starts from the same cursor and colours as the
    // door's.
    platform::TextScreen expected = screen;
    expected.Write(c.text);
    EXPECT_EQ(Sent([&] { term::DoorWriteForeign(c.text); }), c.caller);
    EXPECT_EQ(screen.WhereX(), expected.WhereX());
    EXPECT_EQ(screen.WhereY(), expected.WhereY());
    // Cells are compared in the first 20 columns of row 1 only; the cursor checks above catch text
    // that went elsewhere.
    for (int x = 1; x <= 20; ++x) EXPECT_EQ(screen.CellAt(x, 1), expected.CellAt(x, 1)) << "column " << x;
    // One byte at a time, as a screen is drawn again from its cells.
    screen.ClearWindow();
    EXPECT_EQ(Sent([&] {
                // Must give the same bytes as the whole string, so whether a byte is replaced
                // can't depend on the one before it.
                for (char ch : c.text) term::DoorWriteForeignChar(static_cast<uint8_t>(ch));
              }),
              c.caller);
    for (int x = 1; x <= 20; ++x) EXPECT_EQ(screen.CellAt(x, 1), expected.CellAt(x, 1)) << "column " << x;
  }
}

TEST_F(DualOutputTest, TextForAnyReaderHasNoLowByteLeft) {
  std::string every_low_byte;
  for (int b = 0; b < 0x20; ++b) every_low_byte += static_cast<char>(b);
  // The reader's emulation isn't known here, so bytes that pass as glyphs in one mode, such as
  // 0x16 in ANSI, are replaced as well. 0x7F and 0xFD are not low bytes and stay.
  EXPECT_EQ(term::HarmlessForAnyReader("Jo\x0b[497" + every_low_byte + " \xfd\x7f"),
            "Jo\xfe[497" + std::string(0x20, '\xfe') + " \xfd\x7f");
}

}  // namespace
