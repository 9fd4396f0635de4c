// A caller with a real telnet client, through the driver's listening setting: the list, a
// page, a relist and a message that lands in the right NODE<n>.RA.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/door_run.h"
#include "e2e/sysop_terminal.h"
#include "support/tmux_session.h"

namespace {

using platform_test::TmuxSession;

TEST(TelnetCaller, SeesTheListPagesRelistsAndSendsAMessage) {
  if (!test_support::FileExists("/usr/bin/telnet")) GTEST_SKIP() << "no telnet client (scripts/install-deps.sh installs it)";
  e2e::BbsRun bbs(e2e::TelnetCallersBbs([](int) { return 0; }));
  const int port = e2e::FreePort();
  e2e::DoorSession door(bbs, {"/MSG"}, {"FOSSIL_COM1=listen:127.0.0.1:" + std::to_string(port) + ":telnet"});
  std::unique_ptr<TmuxSession> caller;
  // The door listens once its start-up reaches the driver: the client tries until it gets in.
  ASSERT_TRUE(TmuxSession::WaitFor([&] {
    caller = std::make_unique<TmuxSession>("/usr/bin/telnet 127.0.0.1 " + std::to_string(port) + "; sleep 30", 80, 25);
    return caller->WaitForText("Continue list");
  }, 15000));
  std::string page = caller->Capture();
  // The caller's own record comes first: the first page ends with Person 11.
  EXPECT_NE(page.find("Person 11"), std::string::npos) << page;
  EXPECT_EQ(page.find("Person 12"), std::string::npos) << page;
  caller->SendKeys({"Enter"});
  ASSERT_TRUE(caller->WaitForText("Person 13"));
  ASSERT_TRUE(caller->WaitForText("Relist users online"));
  caller->SendKeys({"r"});
  ASSERT_TRUE(caller->WaitForText("Continue list"));
  caller->SendKeys({"Enter"});
  ASSERT_TRUE(caller->WaitForText("Relist users online"));
  caller->SendKeys({"m"});
  ASSERT_TRUE(caller->WaitForText("Line to send message to:"));
  caller->SendKeys({"7", "Enter"});
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return caller->Capture().find("Line to send") == std::string::npos; }));
  caller->SendKeys({"-l", "Hi from telnet"});
  caller->SendKeys({"Enter"});
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return bbs.RaFile("NODE7.RA") != "<missing>"; }));
  const std::string rule(78, '\xC4');
  EXPECT_EQ(bbs.RaFile("NODE7.RA"), "\r\n\x0b[497 Tess Caller \x0b[496 20:\r\n" + rule + "\r\nHi from telnet\r\n" + rule +
                                        "\r\nThis message was sent by Brindlecourt v2.3\r\n\r\n\x0b[258\x01\r\n");
  ASSERT_TRUE(caller->WaitForText("Continue list"));
  caller->SendKeys({"Enter"});
  ASSERT_TRUE(caller->WaitForText("Relist users online"));
  caller->SendKeys({"Enter"});
  EXPECT_EQ(door.Wait(), 1);
}

}  // namespace
