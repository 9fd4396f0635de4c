// The sysop's terminal at the edges of a visit: while the door waits for its caller, and as
// it ends or hands the terminal to the shell.
#include <signal.h>
#include <sys/stat.h>

#include "e2e/sysop_terminal.h"

namespace {

using platform_test::TmuxSession;

// A terminal type without an alternate screen: what the door drew stays on the terminal
// after it gives the terminal back, as on a console or a serial terminal.
const char* const kPlainTerminal = "TERM=linux";

class SysopWaitAndEndTest : public e2e::SysopTerminalTest {
 protected:
  SysopWaitAndEndTest() : SysopTerminalTest(e2e::kTwoLineBbs) {}

  std::string WaitingText() const { return "Waiting for a caller on 127.0.0.1:" + std::to_string(port) + "..."; }
  bool Listening() const {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return connected;
  }
};

TEST_F(SysopWaitAndEndTest, KeysTypedWhileNoCallerIsThereAreDropped) {
  Launch();
  ASSERT_TRUE(RowShows(1, WaitingText()));
  // Each would end the visit at once if it were kept for the caller.
  tmux->SendKeys({"M-h"});
  tmux->SendKeys({"Enter"});
  tmux->SendKeys({"M-l"});
  tmux->Resize(90, 30);  // a size change only wakes the wait
  tmux->Resize(80, 25);
  // The door sees the keys as they come; the caller comes after them.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  caller = std::make_unique<e2e::TcpCaller>(port);
  ASSERT_TRUE(caller->Connected());
  ASSERT_TRUE(caller->ReadUntil("Relist users online"));
  EXPECT_TRUE(RowShows(23, "Relist users online"));
  EXPECT_EQ(tmux->Capture().find("Waiting for a caller"), std::string::npos);
  EXPECT_TRUE(caller->Read(1000)) << "a key typed before the caller came ended the visit";
  EXPECT_EQ(caller->received.find("Locking out"), std::string::npos);
  tmux->SendKeys({"F2"});
  EXPECT_TRUE(RowShows(25, "Brindlecourt v2.3"));
  caller->Send("\r");
  EXPECT_EQ(ExitCode(), "1\n");
}

TEST_F(SysopWaitAndEndTest, AltXWhileNoCallerIsThereEndsTheDoor) {
  Launch();
  ASSERT_TRUE(RowShows(1, WaitingText()));
  tmux->SendKeys({"x"});
  tmux->SendKeys({"M-x"});
  EXPECT_EQ(ExitCode(), "1\n");
  EXPECT_EQ(bbs.LineFile("EXITINFO.BBS").size(), 2363u);
  EXPECT_EQ(tmux->CaptureWithHistory().find("Unable to detect Fossil driver"), std::string::npos);
  EXPECT_FALSE(Listening()) << "the door still listens for a caller";
}

TEST_F(SysopWaitAndEndTest, TheLockoutLinesAreOnTheTerminalAfterTheDoorEnds) {
  Start(kPlainTerminal);
  tmux->SendKeys({"M-l"});
  EXPECT_TRUE(caller->ReadUntil(" ** Locking out completed, Hanging Up!"));
  EXPECT_EQ(ExitCode(), "1\n");
  std::string screen = tmux->CaptureWithHistory();
  EXPECT_NE(screen.find(" ** Locking out User"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" ** Locking out completed, Hanging Up!"), std::string::npos) << screen;
}

TEST_F(SysopWaitAndEndTest, TheShellStartsOnAClearedTerminal) {
  std::string shell = bbs.dir / "shell.sh";
  test_support::WriteFile(shell, "#!/bin/sh\nwhile [ ! -e " + (bbs.dir / "go") + " ]; do sleep 0.02; done\n");
  chmod(shell.c_str(), 0755);
  Start(std::string(kPlainTerminal) + " COMSPEC=" + shell);
  ASSERT_TRUE(RowShows(23, "Relist users online"));
  tmux->SendKeys({"M-j"});
  ASSERT_TRUE(tmux->WaitForText("Type EXIT to get back to door..."));
  std::string screen = tmux->Capture();
  EXPECT_EQ(Row(1), "Type EXIT to get back to door...") << screen;
  EXPECT_EQ(screen.find("Relist users online"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Jonas Reed From Harrow"), std::string::npos) << screen;
  test_support::WriteFile(bbs.dir / "go", "");
  EXPECT_TRUE(RowShows(23, "Relist users online"));
  caller->Send("\r");
  EXPECT_EQ(ExitCode(), "1\n");
}

// The BBS's signals while no caller is there: the door ends as a visit ends, not as a
// driver that could not be found.
struct SignalCase {
  int signal;
  const char* name;
  const char* notice;  // what the sysop is told besides the wait, or empty
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class SignalDuringTheWait : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringTheWait, EndsTheDoorInOrder) {
  e2e::BbsRun bbs(e2e::kTwoLineBbs);
  const int port = e2e::FreePort();
  const std::string waiting = "Waiting for a caller on 127.0.0.1:" + std::to_string(port) + "...\n";
  e2e::DoorSession door(bbs, {"/MSG"}, {"FOSSIL_COM1=listen:127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return door.Stderr().find(waiting) != std::string::npos; }))
      << door.Stderr();
  door.Signal(GetParam().signal);
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_EQ(door.Stderr(), waiting + GetParam().notice);
  EXPECT_EQ(bbs.LineFile("EXITINFO.BBS").size(), 2363u);
  EXPECT_EQ(bbs.RaFile("USERDOES.2"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringTheWait,
                         testing::Values(SignalCase{SIGTERM, "SIGTERM", ""}, SignalCase{SIGINT, "SIGINT", ""},
                                         SignalCase{SIGHUP, "SIGHUP", "Carrier lost, returning to board...\n"}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
