// Today's callers with Debian's telnet in a UTF-8 terminal (tmux), through the driver's
// listening setting with the caller's terminal named or asked: what the caller's terminal
// shows is what the sysop's screen shows, and what the caller types in UTF-8 reaches the
// door as code page 437.
#include <gtest/gtest.h>

#include <memory>

#include "e2e/door_run.h"
#include "e2e/sysop_terminal.h"
#include "support/tmux_session.h"

namespace {

using platform_test::TmuxSession;

std::vector<std::string> Rows(const TmuxSession& terminal, size_t count) {
  std::vector<std::string> rows;
  const std::string capture = terminal.Capture();
  for (size_t at = 0; rows.size() < count && at <= capture.size();) {
    const size_t end = std::min(capture.find('\n', at), capture.size());
    rows.push_back(capture.substr(at, end - at));
    at = end + 1;
  }
  rows.resize(count);
  return rows;
}

// The caller's 24 rows are the sysop's first 24 (the sysop's 25th is the status line).
bool SameScreens(const TmuxSession& caller, const TmuxSession& sysop) {
  return TmuxSession::WaitFor([&] { return Rows(caller, 24) == Rows(sysop, 24); }, 3000);
}

std::string Side(const std::vector<std::string>& caller, const std::vector<std::string>& sysop) {
  std::string shown;
  for (size_t i = 0; i < caller.size(); ++i) {
    if (caller[i] != sysop[i]) shown += "row " + std::to_string(i + 1) + ":\n  caller " + caller[i] + "\n  sysop  " + sysop[i] + "\n";
  }
  return shown;
}

TEST(CallerTerminals, TelnetInAUtf8TerminalSeesTheSysopsScreenAndTypesInUtf8) {
  if (!test_support::FileExists("/usr/bin/telnet")) GTEST_SKIP() << "no telnet client (scripts/install-deps.sh installs it)";
  for (std::string word : {"utf8", "auto"}) {
    SCOPED_TRACE(word);
    e2e::BbsRun bbs(e2e::TelnetCallersBbs([](int line) { return line % 9; }));
    const int port = e2e::FreePort();
    const std::string exit_file = bbs.dir.path() + "/exit-code";
    TmuxSession sysop("cd " + bbs.line + " && RA=" + bbs.ra + " FOSSIL_COM1=listen:127.0.0.1:" + std::to_string(port) +
                          ":telnet:" + word + " " + BRINDLECOURT_BINARY + " /MSG; echo $? > " + exit_file + "; sleep 30",
                      80, 25);
    std::unique_ptr<TmuxSession> caller;
    ASSERT_TRUE(TmuxSession::WaitFor([&] {
      caller = std::make_unique<TmuxSession>("/usr/bin/telnet 127.0.0.1 " + std::to_string(port) + "; sleep 30", 80, 24);
      return caller->WaitForText("Continue list");
    }, 15000));
    EXPECT_TRUE(SameScreens(*caller, sysop)) << Side(Rows(*caller, 24), Rows(sysop, 24));
    EXPECT_NE(caller->Capture().find("═══"), std::string::npos) << caller->Capture();
    caller->SendKeys({"Enter"});
    ASSERT_TRUE(caller->WaitForText("Relist users online"));
    EXPECT_TRUE(SameScreens(*caller, sysop)) << Side(Rows(*caller, 24), Rows(sysop, 24));
    caller->SendKeys({"m"});
    ASSERT_TRUE(caller->WaitForText("Line to send message to:"));
    caller->SendKeys({"7", "Enter"});
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return caller->Capture().find("Line to send") == std::string::npos; }));
    // The emoji has no code page 437 byte: it is dropped.
    caller->SendKeys({"-l", "Café Müller ÄÖÜ 😀!"});
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return caller->Capture().find("Café Müller ÄÖÜ !") != std::string::npos; }))
        << caller->Capture();
    EXPECT_TRUE(SameScreens(*caller, sysop)) << Side(Rows(*caller, 24), Rows(sysop, 24));
    caller->SendKeys({"Enter"});
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return bbs.RaFile("NODE7.RA") != "<missing>"; }));
    EXPECT_NE(bbs.RaFile("NODE7.RA").find("\r\nCaf\x82 M\x81ller \x8E\x99\x9A !\r\n"), std::string::npos) << bbs.RaFile("NODE7.RA");
    ASSERT_TRUE(caller->WaitForText("Continue list"));
    caller->SendKeys({"Enter"});
    ASSERT_TRUE(caller->WaitForText("Relist users online"));
    caller->SendKeys({"Enter"});
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return test_support::FileExists(exit_file); }));
    EXPECT_EQ(bbs.RaFile("../exit-code"), "1\n");
  }
}

}  // namespace
