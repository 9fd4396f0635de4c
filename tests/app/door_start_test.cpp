/*
 * Runs the door's start-up and its ways out against a fake clock and a fake FOSSIL driver, and
 * checks the bytes sent, the driver calls, the screen and the files left behind. A case first
 * edits the in-memory exit_info and config images; Start writes them to disk and runs DoorStart,
 * giving -1 when the visit goes on or the exit code when it ended. Hang-up, lockout and exit then
 * work on the session that start left, so a successful Start has to come before them.
 */
#include "app/door_start.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "door/ways_out.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "support/bbs_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_fossil.h"
#include "sysop/lockout.h"
#include "term/dual_output.h"
#include "term/status_line.h"
#include "term/time_watch.h"

namespace {

using test_support::FakeFossil;
using test_support::ReadFile;

class DoorStartTest : public test_support::BbsFixture {
 protected:
  void SetUp() override {
    BbsFixture::SetUp();
    clock.Set({2026, 3, 7}, {9, 5, 3, 0});
    platform::UseClock(&clock);
    SetCaller("Ann Walker", 9600, 30);
    SetText(exit_info, 277, "Leeds");
    // Not zero, so that the lockout case can see this word cleared.
    SetWord(exit_info, 691, 100);
    // The lockout case finds this log as RA2.LOG, with the line number 2 in place of *N.
    SetText(config, 1410, ra_dir + "/RA*N.LOG");
    AddOnline({.name = "Ann Walker", .line = 2});
  }
  void TearDown() override {
    // The clock is a member of the fixture, so the platform must let go of it before the fixture
    // is destroyed.
    platform::UseClock(nullptr);
    BbsFixture::TearDown();
  }
  int Start() {
    WriteFiles();
    return ExitCodeOf([] { app::DoorStart(); });
  }
  std::string Exitinfo() { return ReadFile(line_dir + "/EXITINFO.BBS"); }
  platform::FakeClock clock;
  FakeFossil fossil;
};

TEST_F(DoorStartTest, RemoteStartMakesItsRequestsInOrderAndSetsTheWorkingColours) {
  ASSERT_EQ(Start(), -1);
  std::string trace = fossil.Trace();
  EXPECT_EQ(trace.substr(0, 3), "ISF");
  // npos here means that no letter but S and T follows the three opening calls.
  EXPECT_EQ(trace.substr(3).find_first_not_of("ST"), std::string::npos) << trace;
  // Background 44 is set first and 40 last, which is why 7 on 0 are the current colours
  // afterwards.
  EXPECT_EQ(fossil.sent, "\x1b[0m\x1b[0;37;44m\x1b[0m\x1b[0;37;40m\x1b[K");
  EXPECT_EQ(term::CurFore, 7);
  EXPECT_EQ(term::CurBack, 0);
  EXPECT_EQ(term::StatusPage, 1);
  // The time watch counts from the minute the visit started in.
  EXPECT_EQ(term::LastMinute, 5);
  EXPECT_EQ(term::LastActivityMinute, 5);
  std::string row;
  // The 32 columns end at the colon, so the minutes behind it are not compared.
  for (int x = 1; x <= 32; ++x) row += static_cast<char>(platform::Screen().CellAt(x, 25).character);
  EXPECT_EQ(row, "Ann Walker From Leeds; Timeleft:");
}

TEST_F(DoorStartTest, LocalSessionNeverCallsTheDriverNotEvenAtTheEnd) {
  // A zero in this word makes the session a local one.
  SetWord(exit_info, 0, 0);
  ASSERT_EQ(Start(), -1);
  EXPECT_EQ(ExitCodeOf([] { door::DoorHangup(); }), 1);
  EXPECT_TRUE(fossil.calls.empty());
}

TEST_F(DoorStartTest, NoDriverEndsThroughDoorExit) {
  fossil.present = false;
  EXPECT_EQ(Start(), 1);
  EXPECT_EQ(notices.lines, std::vector<std::string>{"Unable to detect Fossil driver..."});
  // Even with no driver found, the way out still makes its closing call D, but sends no bytes.
  EXPECT_EQ(fossil.Trace(), "ID");
  EXPECT_EQ(fossil.sent, "");
}

TEST_F(DoorStartTest, ACallerWithoutAnsiOrAvatarIsRefusedAndTheRecordWrittenBack) {
  exit_info[675] = 0;
  WriteFiles();
  // Read after WriteFiles and before the start, so that the comparison shows the refusal leaves
  // every byte of the record as it was.
  std::string before = Exitinfo();
  EXPECT_EQ(ExitCodeOf([] { app::DoorStart(); }), 1);
  EXPECT_EQ(fossil.sent, "This door must Use Ansi or Avatar Codes, Back to System...\r\n");
  EXPECT_EQ(platform::Screen().CellAt(1, 1).character, 'T');
  EXPECT_EQ(Exitinfo(), before);
  // Also in a local session.
  SetWord(exit_info, 0, 0);
  WriteFiles();
  EXPECT_EQ(ExitCodeOf([] { app::DoorStart(); }), 1);
}

TEST_F(DoorStartTest, LockoutTellsTheCallerLogsAndHangsUp) {
  ASSERT_EQ(Start(), -1);
  // Drops what the start sent and called, leaving the lockout's own output to compare.
  fossil.sent.clear();
  fossil.calls.clear();
  EXPECT_EQ(ExitCodeOf([] { sysop::DoorLockout(); }), 1);
  EXPECT_EQ(fossil.sent,
            "\x1b[1;31;40m ** Locking out User\r\n ** Locking out completed, Hanging Up!\r\n");
  std::string trace = fossil.Trace();
  EXPECT_EQ(trace.substr(trace.size() - 3), "LHD");
  std::string record = Exitinfo();
  EXPECT_EQ(record[691], 0);
  EXPECT_EQ(record[692], 0);
  EXPECT_EQ(ReadFile(ra_dir + "/RA2.LOG"), "> 07-Mer 09:05:03 RA02 User disconnected after lockout message\r\n");
}

TEST_F(DoorStartTest, HangupWaitsTwoTicksWithDtrDown) {
  ASSERT_EQ(Start(), -1);
  uint32_t before = clock.BiosTicks();
  EXPECT_EQ(ExitCodeOf([] { door::DoorHangup(); }), 1);
  // One tick more is accepted than the two waited for, as the wait may begin anywhere within a
  // tick.
  EXPECT_GE(clock.BiosTicks() - before, 2u);
  EXPECT_LE(clock.BiosTicks() - before, 3u);
}

TEST_F(DoorStartTest, TimeLeftChangedByTheSysopIsWrittenBack) {
  ASSERT_EQ(Start(), -1);
  door::Session.TimeLeft += 5;
  EXPECT_EQ(ExitCodeOf([] { door::DoorExit(); }), 1);
  // 30 minutes from SetCaller plus the 5 added above.
  EXPECT_EQ(uint8_t(Exitinfo()[1293]), 35);
}

TEST_F(DoorStartTest, SignalsAreActedOnAtTheNextSendOrPoll) {
  test_support::DoorSignals signals;
  ASSERT_EQ(Start(), -1);
  raise(SIGHUP);
  // raise returns after the handler has run, so a D in the trace at this point could have come
  // from the handler alone.
  EXPECT_EQ(fossil.Trace().find('D'), std::string::npos);  // nothing happened in the handler
  EXPECT_EQ(ExitCodeOf([] { door::RemoteCharReady(); }), 1);
  EXPECT_EQ(notices.lines, std::vector<std::string>{"Carrier lost, returning to board..."});
  notices.lines.clear();
  // The first visit has ended, so SIGTERM needs a new one; unlike SIGHUP it ends the visit without
  // a notice.
  ASSERT_EQ(Start(), -1);
  raise(SIGTERM);
  EXPECT_EQ(ExitCodeOf([] { term::DoorWriteChar('x'); }), 1);
  EXPECT_TRUE(notices.lines.empty());
}

TEST(TickDelay, WholeTicksOfSeventyAcrossMidnight) {
  platform::FakeClock clock;
  platform::UseClock(&clock);
  struct Case {
    int32_t n;
    uint32_t ticks;
  };
  // The count is n / 70 rounded down: 69 gives 0 ticks, 139 gives 1 and 200 gives 2.
  for (const Case& c : {Case{3, 0}, Case{69, 0}, Case{70, 1}, Case{139, 1}, Case{200, 2}}) {
    clock.Set({2026, 1, 1}, {12, 0, 0, 0});
    uint32_t start = clock.BiosTicks();
    door::TickDelay(c.n);
    EXPECT_GE(clock.BiosTicks() - start, c.ticks) << c.n;
    EXPECT_LE(clock.BiosTicks() - start, c.ticks + 1) << c.n;
    if (c.ticks == 0) {
      // A delay below 70 must return without moving the clock at all.
      EXPECT_EQ(clock.BiosTicks(), start) << c.n;
    }
  }
  // The tick count starts again from zero at midnight, 50 ms from here, so the two ticks of this
  // delay end on a count far below the one they began with.
  clock.Set({2026, 1, 1}, {23, 59, 59, 95});
  door::TickDelay(200);
  EXPECT_EQ(clock.Date().day, 2);
  EXPECT_LT(clock.BiosTicks(), 4u);
  platform::UseClock(nullptr);
}

}  // namespace
