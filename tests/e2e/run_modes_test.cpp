// The run modes of the door as the BBS starts them from a menu and from its log-on and
// log-off events: what the caller sees, what is left on disk, the exit code.
#include <gtest/gtest.h>

#include "e2e/door_run.h"
#include "e2e/who_online.h"
#include "support/caller_screen.h"

namespace {

using e2e::BbsRun;
using e2e::DoorSession;

const std::string kBbs = std::string(e2e::kBbsHead) + R"(
caller ansi minutes-used 15
online line 1 name "Ada Brook" baud 2400 status 0
online line 2 name "Jonas Reed" baud 9600 status 3
activity 2 "Left by the BBS"
)";

const std::string kActivity = "Checking WhoIsOnline with Brindlecourt v2.3\r\n";

TEST(RunModes, WhatEachModeShowsWritesAndEndsWith) {
  enum class Notice { kNone, kLogOn, kLogOff };
  struct Case {
    std::vector<std::string> params;
    bool hidden_caller;
    bool shows_list;
    Notice notice;
    int exit_code;
    std::string activity_after;  // USERDOES.2 once the door has ended
    bool written_back;           // EXITINFO.BBS
  };
  const std::vector<Case> cases = {
      {{}, false, true, Notice::kNone, 1, "<missing>", true},
      {{"/OFF"}, false, false, Notice::kLogOff, 1, "<missing>", true},
      {{"/ON"}, false, true, Notice::kLogOn, 1, "<missing>", true},
      {{"/ON", "/NOSHOW"}, false, false, Notice::kLogOn, 0, kActivity, false},
      {{"/NOSHOW"}, false, false, Notice::kNone, 0, kActivity, false},
      {{"/NOSHOW", "/OFF"}, false, false, Notice::kLogOff, 1, "<missing>", true},
      // A hidden caller sends nothing: /OFF goes on as if it had not been given.
      {{"/OFF"}, true, true, Notice::kNone, 1, "<missing>", true},
      {{"/NOSHOW", "/OFF"}, true, false, Notice::kNone, 0, kActivity, false},
      {{"/ON"}, true, true, Notice::kNone, 1, "<missing>", true},
  };
  for (const Case& c : cases) {
    std::string trace = c.hidden_caller ? "hidden caller:" : "caller:";
    for (const std::string& p : c.params) trace += " " + p;
    SCOPED_TRACE(trace);
    std::string description = kBbs;
    if (c.hidden_caller) description += "caller hidden\n";
    BbsRun bbs(description);
    std::string exit_info = bbs.line + "/EXITINFO.BBS";
    std::string before = test_support::ReadFile(exit_info);
    e2e::Backdate(exit_info);
    std::string block = c.notice == Notice::kNone ? "<missing>"
                        : e2e::Block("Jonas Reed", 2, c.notice == Notice::kLogOn ? e2e::kLogOnNotice : e2e::kLogOffNotice);

    DoorSession door(bbs, c.params);
    if (c.shows_list) {
      ASSERT_TRUE(door.ReadNext("] - Relist users online"));
      // The notices went out before the list was shown.
      EXPECT_EQ(bbs.RaFile("NODE1.RA"), block);
      EXPECT_EQ(bbs.RaFile("userdoes.2"), kActivity);
      test_support::CallerScreen screen;
      screen.Feed(door.received);
      std::vector<e2e::Row> rows = e2e::TitleRows();
      rows.push_back(e2e::ListRow("Ada Brook", "Browsing (In a menu)", 1));
      rows.push_back(e2e::ListRow("Jonas Reed", "Checking WhoIsOnline with Brindlecourt v2.3", 2));
      while (rows.size() < 22) rows.push_back(e2e::BlankRow());
      rows.push_back(e2e::EndPrompt(false));
      EXPECT_EQ(e2e::ScreenDifference(screen, rows), "");
      door.Send("\r");
    }
    EXPECT_EQ(door.Wait(), c.exit_code);
    EXPECT_EQ(door.Stderr(), "");
    if (!c.shows_list) {
      // Nothing but colour codes reached the caller: the screen is blank.
      test_support::CallerScreen screen;
      screen.Feed(door.received);
      EXPECT_EQ(e2e::ScreenDifference(screen, {}), "");
    }
    EXPECT_EQ(bbs.RaFile("NODE1.RA"), block);
    EXPECT_EQ(bbs.RaFile("NODE2.RA"), "<missing>");  // never to the caller's own line
    EXPECT_EQ(bbs.RaFile("userdoes.2"), c.activity_after);
    EXPECT_EQ(e2e::WrittenSinceBackdate(exit_info), c.written_back);
    EXPECT_EQ(e2e::RecordDifference(before, test_support::ReadFile(exit_info)), "");
    // None of these modes logs anything when the caller only leaves.
    EXPECT_EQ(bbs.RaFile("RA2.LOG"), "<missing>");
  }
}

}  // namespace
