// The sysop's side of a running door, on a real terminal: the status line and the hot keys,
// with a caller connected over TCP.
#include "e2e/sysop_terminal.h"

namespace {

class SysopTest : public e2e::SysopTerminalTest {
 protected:
  SysopTest() : SysopTerminalTest(e2e::kTwoLineBbs) {}
};

TEST_F(SysopTest, TheStatusLineAndItsKeysStayOnTheSysopsScreen) {
  Start();
  EXPECT_TRUE(RowShows(25, "Jonas Reed From Harrow; Timeleft: 45"));
  EXPECT_TRUE(RowShows(23, "[ENTER] - Exit, [R] - Relist users online"));
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"F2", "Brindlecourt v2.3"},
      {"F3", "Alt+H(Hangup);Alt+C(Chat)"},
      {"F4", "ALT+L(Lockout)"},
      {"F5", "Desqview support mode is Off"},
      {"F6", "Chat Reason: User didnt request a Chat"},
      {"F1", "Timeleft: 45"},
  };
  for (const auto& [key, text] : pages) {
    tmux->SendKeys({key});
    EXPECT_TRUE(RowShows(25, text)) << key;
  }
  tmux->SendKeys({"Up"});
  tmux->SendKeys({"Up"});
  EXPECT_TRUE(RowShows(25, "Timeleft: 47") || RowShows(25, "Timeleft: 46"));
  tmux->SendKeys({"Down"});
  EXPECT_TRUE(RowShows(25, "Timeleft: 46") || RowShows(25, "Timeleft: 45"));
  caller->Read(200);
  EXPECT_EQ(caller->received.find("Timeleft"), std::string::npos);
  EXPECT_EQ(caller->received.find("Desqview"), std::string::npos);
  // A minute may turn during the test and take one off: the record must hold what the
  // status line showed last.
  std::string status = Row(25);
  int shown = std::stoi(status.substr(status.find("Timeleft: ") + 10));
  EXPECT_GE(shown, 45);
  tmux->SendKeys({"M-x"});
  EXPECT_EQ(ExitCode(), "1\n");
  std::string record = bbs.LineFile("EXITINFO.BBS");
  ASSERT_EQ(record.size(), 2363u);
  EXPECT_EQ(static_cast<uint8_t>(record[1293]), shown);
  EXPECT_FALSE(caller->Read(2000));  // the door released the line on its way out
}

// A BBS started in the background of a terminal: the door must not draw on the terminal
// another job holds, nor set its modes for the keyboard (that would stop the door before it
// reached the caller); it runs headless for the whole visit.
TEST_F(SysopTest, InTheBackgroundOfATerminalTheDoorLeavesItAlone) {
  Start("", true);
  EXPECT_EQ(Row(25).find("Jonas Reed From Harrow"), std::string::npos) << "the door drew on a terminal it does not have";
  caller->Send("\r");
  EXPECT_EQ(ExitCode(), "1\n");
}

TEST_F(SysopTest, InTheBackgroundWithOnlyItsKeyboardOnATerminalTheDoorRuns) {
  Start(">/dev/null", true);
  caller->Send("\r");
  EXPECT_EQ(ExitCode(), "1\n");
}

TEST_F(SysopTest, AltHDropsTheCallersConnection) {
  Start();
  tmux->SendKeys({"M-h"});
  EXPECT_FALSE(caller->Read(3000));
  EXPECT_EQ(ExitCode(), "1\n");
}

// A caller who typed far ahead and reads nothing keeps the door waiting for room in its
// output. The sysop's keys and the time watch must still act there, long before the stall
// bound takes the caller for gone (30 s); a waiting caller key must not come first either.
TEST_F(SysopTest, AltXActsWhileACallerWhoReadsNothingHoldsTheOutput) {
  Start();
  caller->Send(std::string(20000, 'R'));
  usleep(1'500'000);
  tmux->SendKeys({"M-x"});
  EXPECT_EQ(ExitCode(), "1\n");
  EXPECT_EQ(tmux->Capture().find("Carrier lost"), std::string::npos);
}

class SysopLastMinuteTest : public e2e::SysopTerminalTest {
 protected:
  SysopLastMinuteTest()
      : SysopTerminalTest(R"(
log-template "RA*N.LOG" in-ra
com-port 1
caller name "Jonas Reed" city "Harrow" baud 9600 ansi time-left 2 security 100
online line 2 name "Jonas Reed" baud 9600 status 3
)") {}
};

TEST_F(SysopLastMinuteTest, TimeOverIsActedOnWhileACallerWhoReadsNothingHoldsTheOutput) {
  Start();
  caller->Send(std::string(20000, 'R'));
  usleep(1'500'000);
  tmux->SendKeys({"Down"});
  tmux->SendKeys({"Down"});
  EXPECT_EQ(ExitCode(), "1\n");
  EXPECT_EQ(tmux->Capture().find("Carrier lost"), std::string::npos);
}

}  // namespace
