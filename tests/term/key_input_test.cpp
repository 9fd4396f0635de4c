#include "term/key_input.h"

#include <gtest/gtest.h>

#include "door/desqview.h"
#include "platform/record_bytes.h"
#include "term_fixture.h"

namespace {

using platform::scan::kAltH;
using platform::scan::kAltX;

class KeyInputTest : public test_support::TermFixture {};

TEST_F(KeyInputTest, TheCallersCharacterComesBeforeALocalKey) {
  CallerTypes("c");
  keys.Type("l");
  EXPECT_EQ(term::DoorReadKey(), 'c');
  EXPECT_FALSE(term::LastKeyLocal);
  EXPECT_EQ(term::DoorReadKey(), 'l');
  EXPECT_TRUE(term::LastKeyLocal);
  EXPECT_EQ(term::DoorReadKey(), term::kNoKey);
}

// A caller who typed far ahead cannot keep the sysop waiting: the caller's keys and the
// local ones take turns, so a local key acts within two polls whatever is queued.
TEST_F(KeyInputTest, ALocalKeyComesWithinTwoPollsWhateverTheCallerQueued) {
  CallerTypes(std::string(5000, 'R'));
  keys.Type("ab");
  std::string got;
  for (int poll = 0; poll < 4; ++poll) got += static_cast<char>(term::DoorReadKey());
  EXPECT_EQ(got, "RaRb");
  keys.PressExtended(kAltH);
  term::DoorReadKey();
  EXPECT_EQ(ExitCodeOf([] { term::DoorReadKey(); }), 1);
  std::string trace = fossil.Trace();
  EXPECT_EQ(trace.substr(trace.size() - 3), "LHD");
}

TEST_F(KeyInputTest, CursorSequencesBecomeKeypadDigitsOnlyWhenTheyArriveTogether) {
  struct Case {
    std::string bytes;
    std::string keys;
  };
  const Case cases[] = {
      {"\x1b[A", "\x1b[8"}, {"\x1b[B", "\x1b[2"}, {"\x1b[C", "\x1b[6"}, {"\x1b[D", "\x1b[4"},
      {"\x1b[b", "\x1b[2"}, {"\x1b[E", "\x1b[E"}, {"x[A", "x[A"},     {"\x1b" "A", "\x1b" "A"},
  };
  for (const Case& c : cases) {
    term::EscState.clear();
    CallerTypes(c.bytes);
    std::string got;
    for (size_t i = 0; i < c.keys.size(); ++i) got += static_cast<char>(term::DoorGetKey());
    EXPECT_EQ(got, c.keys) << c.bytes;
  }
  // An empty poll between the bytes ends the sequence: the letter stays a letter.
  CallerTypes("\x1b[");
  EXPECT_EQ(term::DoorGetKey(), 0x1B);
  EXPECT_EQ(term::DoorGetKey(), '[');
  EXPECT_EQ(term::DoorReadKey(), term::kNoKey);
  term::EscState.clear();  // what the empty poll inside DoorGetKey does
  CallerTypes("A");
  EXPECT_EQ(term::DoorGetKey(), 'A');
}

TEST_F(KeyInputTest, AByte255FromTheCallerIsDroppedByGetKey) {
  CallerTypes("\xff" "z");
  EXPECT_EQ(term::DoorGetKey(), 'z');
}

TEST_F(KeyInputTest, FunctionKeysChooseTheStatusPageWithoutSendingAnything) {
  keys.PressExtended(platform::scan::kF3);
  EXPECT_EQ(term::DoorReadKey(), term::kNoKey);
  EXPECT_EQ(term::StatusPage, 3);
  EXPECT_EQ(Row(25).substr(0, 12), "  Alt+H(Hang");
  platform::Screen().PutCell(80, 25, {'#', 0x70});
  keys.PressExtended(platform::scan::kF3);  // already shown: not redrawn
  term::DoorReadKey();
  EXPECT_EQ(platform::Screen().CellAt(80, 25).character, '#');
  EXPECT_EQ(fossil.sent, "");
}

TEST_F(KeyInputTest, UpAndDownChangeTheTimeAndTheMinutesUsed) {
  platform::PutWord(door::ExitInfo.bytes, door::exit_info::kMinutesUsed, 1);
  term::StatusPage = 3;
  keys.PressExtended(platform::scan::kUp);
  keys.PressExtended(platform::scan::kUp);
  term::DoorReadKey();
  term::DoorReadKey();
  EXPECT_EQ(door::Session.TimeLeft, 32);
  EXPECT_EQ(platform::GetWord(door::ExitInfo.bytes, door::exit_info::kMinutesUsed), 0);  // not below 0
  EXPECT_EQ(Row(25).find("Timeleft"), std::string::npos);  // page 3 stays
  keys.PressExtended(platform::scan::kF1);
  term::DoorReadKey();
  EXPECT_NE(Row(25).find("Timeleft: 32"), std::string::npos);
  keys.PressExtended(platform::scan::kDown);
  term::DoorReadKey();
  EXPECT_NE(Row(25).find("Timeleft: 31"), std::string::npos);
  EXPECT_EQ(platform::GetWord(door::ExitInfo.bytes, door::exit_info::kMinutesUsed), 1);
}

TEST_F(KeyInputTest, TheTwoMinuteWarningIsArmedAgainByTheTimeKeys) {
  door::Session.TimeLeft = 3;
  keys.PressExtended(platform::scan::kDown);
  term::DoorReadKey();
  EXPECT_EQ(term::DoorReadKey(), term::kNoKey);
  EXPECT_NE(fossil.sent.find("Warning, Only 2 Minutes left..."), std::string::npos);
  fossil.sent.clear();
  term::DoorReadKey();
  EXPECT_EQ(fossil.sent, "");  // once
  keys.PressExtended(platform::scan::kUp);
  keys.PressExtended(platform::scan::kDown);
  term::DoorReadKey();
  term::DoorReadKey();
  term::DoorReadKey();
  EXPECT_NE(fossil.sent.find("Warning, Only 2 Minutes left..."), std::string::npos);
}

TEST_F(KeyInputTest, LeftAndRightAreKeypadDigitsOtherKeysNothing) {
  keys.PressExtended(platform::scan::kLeft);
  keys.PressExtended(platform::scan::kRight);
  keys.PressExtended(0x34);  // Alt+period has the scan code of "4" but is no hot key
  EXPECT_EQ(term::DoorReadKey(), '4');
  EXPECT_EQ(term::DoorReadKey(), '6');
  EXPECT_EQ(term::DoorReadKey(), term::kNoKey);
  EXPECT_EQ(keys.Pending(), 0u);
}

// A layer above registers its hot key; the start routine forgets it again.
TEST_F(KeyInputTest, ARegisteredHotKeyRunsInsideThePollUntilTheStartRoutineForgetsIt) {
  static int runs;
  runs = 0;
  term::RegisterHotKey(0x34, [] { ++runs; });
  keys.PressExtended(0x34);
  EXPECT_EQ(term::DoorReadKey(), term::kNoKey);
  EXPECT_EQ(runs, 1);
  term::KeyInputStart();
  keys.PressExtended(0x34);
  EXPECT_EQ(term::DoorReadKey(), term::kNoKey);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(KeyInputTest, WithHotKeysOffTheScanCodeComesAsTheNextKey) {
  term::HotKeysOn = false;
  keys.PressExtended(platform::scan::kF1);
  term::StatusPage = 2;
  EXPECT_EQ(term::DoorReadKey(), term::kNoKey);
  EXPECT_TRUE(term::LastKeyLocal);
  EXPECT_EQ(term::DoorReadKey(), ';');
  EXPECT_EQ(term::StatusPage, 2);
}

TEST_F(KeyInputTest, AltXEndsTheVisitAndAltHDropsTheLine) {
  keys.PressExtended(kAltX);
  EXPECT_EQ(ExitCodeOf([] { term::DoorGetKey(); }), 1);
  EXPECT_EQ(fossil.Trace().back(), 'D');
  EXPECT_EQ(fossil.Trace().find('L'), std::string::npos);
  fossil.calls.clear();
  keys.PressExtended(kAltH);
  EXPECT_EQ(ExitCodeOf([] { term::DoorGetKey(); }), 1);
  std::string trace = fossil.Trace();
  EXPECT_EQ(trace.substr(trace.size() - 3), "LHD");
}

// While output waits for room: keys that end the visit or touch only the status line act
// at once, the rest (a typed key, the keypad keys, the chat) wait in order for the polls
// after it; and time over is acted on there.
TEST_F(KeyInputTest, TheWatchDuringAWaitForRoomActsOnTheSysopsKeysAndTheTime) {
  keys.Type("x");
  keys.PressExtended(platform::scan::kF3);
  keys.PressExtended(platform::scan::kLeft);
  keys.PressExtended(platform::scan::kDown);
  term::WatchWhileOutputWaits();
  EXPECT_EQ(term::StatusPage, 3);
  EXPECT_EQ(door::Session.TimeLeft, 29);
  EXPECT_EQ(keys.Pending(), 0u);
  EXPECT_EQ(term::DoorReadKey(), 'x');
  EXPECT_EQ(term::DoorReadKey(), '4');
  EXPECT_EQ(term::DoorReadKey(), term::kNoKey);

  keys.PressExtended(kAltX);
  EXPECT_EQ(ExitCodeOf([] { term::WatchWhileOutputWaits(); }), 1);
  EXPECT_EQ(fossil.Trace().back(), 'D');
  fossil.calls.clear();
  door::Session.TimeLeft = 0;
  EXPECT_EQ(ExitCodeOf([] { term::WatchWhileOutputWaits(); }), 1);
  EXPECT_NE(fossil.sent.find("Timeover, Hanging up"), std::string::npos);
  std::string trace = fossil.Trace();
  EXPECT_EQ(trace.substr(trace.size() - 3), "LHD");
}

TEST_F(KeyInputTest, AnIdleWaitGivesUpTheProcessorAndWakesForTheKey) {
  door::Session.RemoteActive = false;
  int polls = 0;
  while (term::DoorReadKey() == term::kNoKey && ++polls < 10) {
  }
  EXPECT_EQ(polls, 10);
  EXPECT_EQ(multitasker.idles, 5);  // every second empty poll
  keys.Type("k");
  EXPECT_EQ(term::DoorReadKey(), 'k');
}

TEST_F(KeyInputTest, UnderTheMultitaskerEveryEmptyPollGivesUpTheTimeSlice) {
  door::DesqviewPresent = true;
  term::DoorReadKey();
  term::DoorReadKey();
  door::DesqviewPresent = false;
  EXPECT_EQ(multitasker.api_calls, 6);  // three calls each
  EXPECT_EQ(multitasker.last_api_function, 0x1025);
  keys.Type("a");
  term::DoorReadKey();
  EXPECT_EQ(multitasker.api_calls, 6);
}

}  // namespace
