/*
 * Checks how the door settles what kind of terminal a caller has: first the plain reading of three
 * cursor reports, then the whole question put over a driver to an emulated terminal. Each link
 * test builds a DriverCaller, calls Init and then SetUpCallerTerminal, and reads the outcome from
 * CallerEmulationName. After that set-up, Settle comes before the caller's screen or received
 * bytes are looked at. The session and the chosen terminal are globals, so the fixture sets them
 * afresh around each test.
 */
#include "term/caller_terminal.h"

#include <gtest/gtest.h>

#include <chrono>

#include "door/drop_files.h"
#include "platform/local_console.h"
#include "support/driver_caller.h"
#include "term/dual_output.h"

namespace {

using platform::CursorReport;
using test_support::CallerKind;

TEST(CallerTerminal, WhatTheAnswersSay) {
  struct Case {
    std::vector<CursorReport> answers;
    std::optional<term::ProbedTerminal> probed;
  };
  using term::ProbedTerminal;
  // The first report is where the cursor stood, the second how far a character moved it from
  // column 1, the third where it was after column 80 was filled. So 1;2 means one column and
  // UTF-8, 1;3 two columns and CP437; 2;1 means the cursor wrapped at once, 1;80 that it waited.
  // Cases starting at 1;1 leave row and column to the struct's defaults.
  const Case cases[] = {
      {{{5, 12}, {1, 2}, {1, 80}}, ProbedTerminal{.utf8 = true, .wraps_at_once = false, .row = 5, .column = 12}},
      {{{1, 1}, {1, 3}, {1, 80}}, ProbedTerminal{.utf8 = false, .wraps_at_once = false}},
      {{{24, 80}, {1, 3}, {2, 1}}, ProbedTerminal{.utf8 = false, .wraps_at_once = true, .row = 24, .column = 80}},
      {{{1, 1}, {1, 2}, {2, 1}}, ProbedTerminal{.utf8 = true, .wraps_at_once = true}},
      {{{1, 1}, {1, 2}, {1, 81}}, ProbedTerminal{.utf8 = true, .wraps_at_once = false}},  // wider than 80
      {{}, std::nullopt},
      {{{1, 1}, {1, 2}}, std::nullopt},                   // cut short
      {{{1, 1}, {1, 2}, {1, 80}, {1, 80}}, std::nullopt},  // one too many
      {{{1, 1}, {1, 4}, {1, 80}}, std::nullopt},           // the character moved three columns
      {{{1, 1}, {2, 2}, {1, 80}}, std::nullopt},
      {{{1, 1}, {1, 2}, {1, 79}}, std::nullopt},           // never reached column 80
      {{{1, 1}, {1, 2}, {3, 1}}, std::nullopt},
      {{{0, 0}, {1, 2}, {1, 80}}, std::nullopt},
      {{{1, 99999}, {1, 2}, {1, 80}}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const CursorReport& r : c.answers) shown += std::to_string(r.row) + ";" + std::to_string(r.column) + " ";
    EXPECT_EQ(term::ReadTerminalAnswers(c.answers), c.probed) << shown;
  }
}

class CallerTerminalProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    door::Session = door::SessionInfo{};
    door::Session.RemoteActive = true;
    door::Session.AnsiMode = true;
    door::Session.ComPort = 0;
    platform::ResetScreen();
    platform::Screen().SetWindow(1, 1, 80, 24);
  }
  // The chosen terminal outlives the DriverCaller, so it is put back here or the next test would
  // start with this one's.
  void TearDown() override { term::UseCallerTerminal(false, true); }
};

// Whatever the terminal, the question leaves its screen as the BBS left it, with the
// cursor where it stood; keys the caller typed meanwhile reach the door and answers never.
TEST_F(CallerTerminalProbe, LeavesNothingOnTheCallersScreenAndKeepsTheKeys) {
  const struct {
    CallerKind kind;
    const char* emulation;
  } cases[] = {{CallerKind::kPc, "ansi"}, {CallerKind::kVtCp437, "ansi-vt"}, {CallerKind::kVtUtf8, "ansi-utf8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.emulation);
    test_support::DriverCaller caller(":auto", c.kind);
    // Drawn before the door starts, with the cursor away from the top left corner, so that both
    // lost text and a cursor not put back would show.
    caller.Show("\x1b[3;1HWelcome to the board\r\n\x1b[1;32mMain menu: \x1b[5;12H");
    std::vector<std::string> before;
    for (int y = 1; y <= 5; ++y) before.push_back(caller.RowText(y));
    // Typed before the question goes out, so the key stands ahead of the answers in what the door
    // reads and must be picked out from among them.
    caller.Type("k");
    ASSERT_TRUE(caller.Init());
    term::SetUpCallerTerminal();
    caller.Settle();
    EXPECT_EQ(term::CallerEmulationName(), c.emulation);
    for (int y = 1; y <= 5; ++y) EXPECT_EQ(caller.RowText(y), before[static_cast<size_t>(y - 1)]) << "row " << y;
    EXPECT_EQ(caller.CursorX(), 12);
    EXPECT_EQ(caller.CursorY(), 5);
    // Asks the driver directly, so that the checks see what is really queued there.
    auto call = [&](uint8_t function) {
      platform::Registers registers;
      registers.set_ah(function);
      caller.driver.Request(registers);
      return registers;
    };
    ASSERT_TRUE(call(platform::fossil::kStatus).ah() & platform::fossil::kDataWaiting);
    EXPECT_EQ(call(platform::fossil::kReceive).al(), 'k');
    EXPECT_FALSE(call(platform::fossil::kStatus).ah() & platform::fossil::kDataWaiting) << "an answer reached the door";
    // TearDown runs once, after all three terminals, so the loop has to undo the choice itself
    // before the next one.
    term::UseCallerTerminal(false, true);
  }
}

TEST_F(CallerTerminalProbe, ATerminalThatDoesNotAnswerIsPcStyleAfterHalfASecond) {
  test_support::DriverCaller caller(":auto", CallerKind::kPc, false);
  ASSERT_TRUE(caller.Init());
  const auto start = std::chrono::steady_clock::now();
  term::SetUpCallerTerminal();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(term::CallerEmulationName(), "ansi");
  // A little under half a second to allow for timer slack; there is no upper limit, so a slow
  // machine cannot fail the test.
  EXPECT_GE(waited, std::chrono::milliseconds(450));
  caller.Settle();
  // Even unanswered, the question must be wiped away: row 2 counts too, since a terminal that
  // wraps at once ends up there.
  for (int y = 1; y <= 2; ++y) EXPECT_EQ(caller.RowText(y), std::string(80, ' ')) << "row " << y;
}

TEST_F(CallerTerminalProbe, AnAvatarCallerIsNotAsked) {
  door::Session.AvatarMode = true;
  // AnsiMode is still set by the fixture, and this terminal would answer if asked, so the silence
  // and the name come from AVATAR mode alone.
  test_support::DriverCaller caller(":auto", CallerKind::kVtUtf8);
  ASSERT_TRUE(caller.Init());
  term::SetUpCallerTerminal();
  caller.Settle();
  EXPECT_EQ(caller.Received(), "");
  EXPECT_EQ(term::CallerEmulationName(), "avatar");
}

TEST_F(CallerTerminalProbe, TheSettingsWordNeedsNoQuestion) {
  const struct {
    const char* words;
    const char* emulation;
  } cases[] = {{"", "ansi"}, {":bbs", "ansi"}, {":vt", "ansi-vt"}, {":utf8", "ansi-utf8"}};
  for (const auto& c : cases) {
    // The terminal is the UTF-8 kind for all four words, so a name such as "ansi" can only have
    // come from the setting.
    test_support::DriverCaller caller(c.words, CallerKind::kVtUtf8);
    ASSERT_TRUE(caller.Init());
    term::SetUpCallerTerminal();
    caller.Settle();
    EXPECT_EQ(caller.Received(), "") << c.words;
    EXPECT_EQ(term::CallerEmulationName(), c.emulation) << c.words;
  }
}

}  // namespace
