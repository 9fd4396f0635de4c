#include "term/time_watch.h"

#include <gtest/gtest.h>

#include "platform/record_bytes.h"
#include "term_fixture.h"

namespace {

class TimeWatchTest : public test_support::TermFixture {
 protected:
  // Polls once; the exit code when the visit ended, -1 when it goes on.
  int Poll() {
    return ExitCodeOf([] { term::CheckTime(); });
  }
  size_t Count(const std::string& text) const {
    size_t n = 0;
    for (size_t at = fossil.sent.find(text); at != std::string::npos; at = fossil.sent.find(text, at + 1)) ++n;
    return n;
  }
};

TEST_F(TimeWatchTest, TimeCountsDownWithTheWarningsAndEndsAtZero) {
  door::Session.TimeLeft = 3;
  platform::PutWord(door::ExitInfo.bytes, door::exit_info::kMinutesUsed, 10);
  CallerTypes("k");  // a waiting key keeps the inactivity watch quiet
  At(10, 20, 30);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(fossil.sent, "");
  At(10, 21);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(door::Session.TimeLeft, 2);
  EXPECT_EQ(Count("Warning, Only 2 Minutes left...\r\n"), 1u);
  EXPECT_NE(Row(25).find("Timeleft: 2"), std::string::npos);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(Count("Warning, Only 2 Minutes left..."), 1u);  // once per tick
  At(10, 22);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(Count("Warning, Only 1 Minute left...\r\n"), 1u);
  At(10, 23);
  EXPECT_EQ(Poll(), 1);
  EXPECT_NE(fossil.sent.find("\x1b[1;31;40mTimeover, Hanging up, Call again Tomorrow...!\r\n"), std::string::npos);
  EXPECT_EQ(fossil.Trace().substr(fossil.Trace().size() - 3), "LHD");
  EXPECT_EQ(platform::GetWord(door::ExitInfo.bytes, door::exit_info::kMinutesUsed), 13);
}

TEST_F(TimeWatchTest, WarningsRestoreTheCallersColours) {
  door::Session.TimeLeft = 3;
  term::SetFore(14);
  term::SetBack(1);
  fossil.sent.clear();
  CallerTypes("k");
  At(10, 21);
  Poll();
  EXPECT_EQ(fossil.sent,
            "\x1b[1;31;44m\x1b[0m\x1b[1;31;40mWarning, Only 2 Minutes left...\r\n\x1b[1;33;40m\x1b[0m\x1b[1;33;44m");
  EXPECT_EQ(term::CurFore, 14);
  EXPECT_EQ(term::CurBack, 1);
}

TEST_F(TimeWatchTest, ASessionWithNoTimeLeftEndsAtTheFirstPoll) {
  door::Session.TimeLeft = 0;
  EXPECT_EQ(Poll(), 1);
}

TEST_F(TimeWatchTest, OnlyOneMinuteIsCountedHoweverLongSinceTheLastPoll) {
  CallerTypes("k");
  At(10, 45);
  Poll();
  EXPECT_EQ(door::Session.TimeLeft, 29);
  Poll();
  EXPECT_EQ(door::Session.TimeLeft, 29);
}

TEST_F(TimeWatchTest, InactivityWarnsThenHangsUpByTheMinuteOfTheClock) {
  term::LastActivityMinute = 5;
  term::LastMinute = 5;
  At(10, 5, 59);
  EXPECT_EQ(Poll(), -1);
  At(10, 6, 59);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(Count("Warnning"), 0u);
  At(10, 7, 0);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(Count("\x1b[1;31;40mWarnning - About to hangup Due inactivity!\r\n"), 1u);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(Count("Warnning"), 1u);
  // A key at 10:07:30 clears it; the next quiet period warns again.
  At(10, 7, 30);
  keys.Type("x");
  EXPECT_EQ(Poll(), -1);
  keys.ReadKey();
  At(10, 9, 0);
  EXPECT_EQ(Poll(), -1);
  EXPECT_EQ(Count("Warnning"), 2u);
  At(10, 10, 0);
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(notices.lines.back(), "Hanging up due inactivity Timeout!");
  EXPECT_EQ(fossil.sent.find("Hanging up due"), std::string::npos);  // the sysop's alone
}

TEST_F(TimeWatchTest, PastTheHourTheWatchWaitsForTheNextKey) {
  term::LastActivityMinute = 58;
  term::LastMinute = 58;
  door::Session.TimeLeft = 100;
  for (uint8_t minute : {59, 0, 1, 2, 30}) {
    At(11, minute);
    EXPECT_EQ(Poll(), -1) << int(minute);
  }
  EXPECT_EQ(Count("Warnning"), 0u);
}

TEST_F(TimeWatchTest, AWaitingKeyOnEitherSideCountsAsActivityWithoutBeingRead) {
  term::LastActivityMinute = 10;
  At(10, 30);
  keys.Type("q");
  EXPECT_TRUE(term::CheckTime());
  EXPECT_EQ(keys.Pending(), 1u);
  EXPECT_EQ(term::LastActivityMinute, 30);
  keys.ReadKey();
  CallerTypes("c");
  term::LastActivityMinute = 10;
  EXPECT_TRUE(term::CheckTime());
  EXPECT_EQ(fossil.incoming.size(), 1u);
  EXPECT_EQ(term::LastActivityMinute, 30);
}

}  // namespace
