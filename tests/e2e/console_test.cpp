// The sysop's console for a headless door: a door started as a BBS starts it (no terminal,
// the caller on a socket), and the console command attaching from a real terminal (tmux).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/door_run.h"
#include "platform/console_protocol.h"
#include "support/caller_screen.h"
#include "support/tmux_session.h"

namespace {

using platform_test::TmuxSession;
namespace protocol = platform::console_protocol;

const char* const kBbs = R"(
log-template "RA*N.LOG" in-ra
com-port 1
caller name "Jonas Reed" city "Harrow" baud 9600 ansi time-left 45 security 100
online line 1 name "Ada Brook" baud 2400 status 0
online line 2 name "Jonas Reed" baud 9600 status 3
)";

int ConnectTo(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One answer within a few seconds; its type, or 0 when none came.
char AnswerOf(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  if (poll(&waiting, 1, 5000) <= 0) return 0;
  protocol::Message message;
  return protocol::Receive(fd, message) == 1 ? static_cast<char>(message.type) : 0;
}

class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() : bbs(kBbs), directory(bbs.dir / "console"), socket_path(directory + "/line2.sock") {}

  // The door, headless, at its list; with a console socket unless `expect_socket` is false.
  void StartDoor(bool expect_socket = true, std::vector<std::string> environment = {}) {
    environment.insert(environment.begin(), "BRINDLECOURT_CONSOLE_DIR=" + directory);
    door = std::make_unique<e2e::DoorSession>(bbs, std::vector<std::string>{}, environment);
    ASSERT_TRUE(door->ReadUntil("Relist users online"));
    if (expect_socket) {
      ASSERT_TRUE(TmuxSession::WaitFor([&] { return test_support::FileExists(socket_path); }));
    }
  }
  // The console command for `line` in a tmux pane; its exit code goes to <dir>/<tag>.rc.
  std::unique_ptr<TmuxSession> Attach(const std::string& tag, const std::string& line = "2", int columns = 80,
                                      int rows = 25) {
    std::string command = "BRINDLECOURT_CONSOLE_DIR=" + directory + " SHELL=/bin/bash " + CONSOLE_BINARY + " " +
                          line + "; echo $? > " + bbs.dir / (tag + ".rc") + "; sleep 60";
    return std::make_unique<TmuxSession>(command, columns, rows);
  }
  std::string ExitCodeOf(const std::string& tag) {
    std::string path = bbs.dir / (tag + ".rc");
    TmuxSession::WaitFor([&] { return test_support::FileExists(path) && !test_support::ReadFile(path).empty(); });
    return test_support::FileExists(path) ? test_support::ReadFile(path) : "<none>";
  }
  static std::string Row(const TmuxSession& tmux, int y) {
    std::string capture = tmux.Capture();
    size_t at = 0;
    for (int i = 1; i < y && at != std::string::npos; ++i) at = capture.find('\n', at) + 1;
    return at == std::string::npos ? "" : capture.substr(at, capture.find('\n', at) - at);
  }
  static bool RowShows(const TmuxSession& tmux, int y, const std::string& text) {
    return TmuxSession::WaitFor([&] { return Row(tmux, y).find(text) != std::string::npos; });
  }
  test_support::ProcessResult Console(const std::vector<std::string>& args, const std::vector<std::string>& before = {}) {
    std::vector<std::string> argv = before;
    argv.push_back(CONSOLE_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::ProcessOptions options;
    options.environment["BRINDLECOURT_CONSOLE_DIR"] = directory;
    options.timeout_seconds = 10;
    return test_support::RunProcess(argv, options);
  }
  // What the caller's terminal shows holds the text, within a few seconds.
  bool CallerSees(const std::string& text) {
    return TmuxSession::WaitFor([&] {
      door->ReadUntil("\x01", 50);  // whatever came meanwhile
      test_support::CallerScreen caller;
      caller.Feed(door->received);
      for (int y = 1; y <= 24; ++y) {
        if (caller.RowText(y).find(text) != std::string::npos) return true;
      }
      return false;
    });
  }
  // The caller ends the visit at the list, and the door leaves no socket behind.
  void EndVisit() {
    door->Send("\r");
    EXPECT_EQ(door->Wait(), 1);
    EXPECT_FALSE(test_support::FileExists(socket_path));
  }

  e2e::BbsRun bbs;
  std::string directory, socket_path;
  std::unique_ptr<e2e::DoorSession> door;
};

TEST_F(ConsoleTest, AttachedTheSysopSeesTheDoorChatsDetachesAndComesBack) {
  StartDoor();
  auto sysop = Attach("first");
  EXPECT_TRUE(RowShows(*sysop, 25, "Jonas Reed From Harrow; Timeleft: 4"));
  EXPECT_TRUE(RowShows(*sysop, 10, "Jonas Reed"));
  EXPECT_TRUE(RowShows(*sysop, 23, "[ENTER] - Exit, [R] - Relist users online"));
  auto listed = Console({});
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_NE(listed.out.find("   2  Jonas Reed"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find(" min  attached"), std::string::npos) << listed.out;

  sysop->SendKeys({"F2"});
  EXPECT_TRUE(RowShows(*sysop, 25, "Brindlecourt v2.3"));
  sysop->SendKeys({"F1"});
  EXPECT_TRUE(RowShows(*sysop, 25, "Timeleft: 4"));

  sysop->SendKeys({"M-c"});
  EXPECT_TRUE(RowShows(*sysop, 2, "Inline Chatter"));
  EXPECT_TRUE(CallerSees("Inline Chatter"));
  sysop->SendKeys({"-l", "hello from the sysop"});
  EXPECT_TRUE(CallerSees("hello from the sysop"));
  door->Send("hi back");
  EXPECT_TRUE(sysop->WaitForText("hi back"));
  EXPECT_TRUE(CallerSees("hi back"));
  sysop->SendKeys({"Escape"});
  EXPECT_TRUE(RowShows(*sysop, 23, "[ENTER] - Exit, [R] - Relist users online"));

  // Detaching tells the caller nothing.
  door->ReadUntil("\x01", 300);
  size_t before_detach = door->received.size();
  sysop->SendKeys({"C-]"});
  EXPECT_TRUE(sysop->WaitForText("Detached from line 2; the door goes on."));
  EXPECT_EQ(ExitCodeOf("first"), "0\n");
  EXPECT_EQ(sysop->Show("#{alternate_on}"), "0");  // the terminal as it was found
  EXPECT_EQ(sysop->Show("#{cursor_flag}"), "1");
  door->ReadUntil("\x01", 300);
  EXPECT_EQ(door->received.size(), before_detach);
  EXPECT_NE(Console({}).out.find(" min  -"), std::string::npos);

  auto again = Attach("second");
  EXPECT_TRUE(RowShows(*again, 25, "Jonas Reed From Harrow; Timeleft: 4"));
  again->SendKeys({"M-h"});
  EXPECT_TRUE(again->WaitForText("The door on line 2 ended the visit with exit code 1."));
  EXPECT_EQ(ExitCodeOf("second"), "0\n");
  EXPECT_EQ(door->Wait(), 1);
  EXPECT_FALSE(test_support::FileExists(socket_path));
}

TEST_F(ConsoleTest, ASecondConsoleAndALineWithoutADoorAreRefused) {
  StartDoor();
  auto sysop = Attach("first");
  ASSERT_TRUE(RowShows(*sysop, 25, "Jonas Reed From Harrow"));
  auto second = Attach("second");
  EXPECT_TRUE(second->WaitForText("line 2 already has a console attached"));
  EXPECT_EQ(ExitCodeOf("second"), "1\n");
  auto elsewhere = Attach("elsewhere", "7");
  EXPECT_TRUE(elsewhere->WaitForText("no door is running on line 7"));
  EXPECT_EQ(ExitCodeOf("elsewhere"), "1\n");
  auto not_a_line = Console({"two"});
  EXPECT_EQ(not_a_line.exit_code, 1);
  EXPECT_NE(not_a_line.err.find("usage"), std::string::npos);
  // The first console went on undisturbed.
  sysop->SendKeys({"F2"});
  EXPECT_TRUE(RowShows(*sysop, 25, "Brindlecourt v2.3"));
  sysop->SendKeys({"C-]"});
  EXPECT_EQ(ExitCodeOf("first"), "0\n");
  EndVisit();
}

TEST_F(ConsoleTest, APeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  // A directory others may pass through, and a socket anyone may connect to: only the
  // door's own check of its peer stands between them.
  ASSERT_EQ(chmod(bbs.dir.path().c_str(), 0711), 0);
  ASSERT_EQ(mkdir(directory.c_str(), 0711), 0);
  StartDoor();
  ASSERT_EQ(chmod(socket_path.c_str(), 0777), 0);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = ConnectTo(socket_path);
    if (fd < 0) _exit(3);
    protocol::Send(fd, protocol::Type::kList);
    _exit(AnswerOf(fd) == static_cast<char>(protocol::Type::kRefused) ? 0 : 4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  auto as_nobody = Console({"2"}, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  EXPECT_EQ(as_nobody.exit_code, 1);
  EXPECT_NE(as_nobody.err.find("belongs to another user"), std::string::npos) << as_nobody.err;
  // A socket that seems to be theirs takes the console command as far as the door, which
  // looks at who is at the other end.
  ASSERT_EQ(chown(socket_path.c_str(), 65534, 65534), 0);
  TmuxSession refused("BRINDLECOURT_CONSOLE_DIR=" + directory + " /usr/bin/setpriv --reuid=65534 --regid=65534 "
                      "--clear-groups " + CONSOLE_BINARY + " 2; echo $? > " + bbs.dir / "refused.rc" + "; sleep 60",
                      80, 25);
  EXPECT_TRUE(refused.WaitForText("line 2 refuses a console of this user"));
  EXPECT_EQ(ExitCodeOf("refused"), "1\n");
  EndVisit();
}

TEST_F(ConsoleTest, TheDoorEndingWhileAttachedGivesTheTerminalBackWithItsExitCode) {
  StartDoor();
  auto sysop = Attach("first");
  ASSERT_TRUE(RowShows(*sysop, 25, "Jonas Reed From Harrow"));
  door->HangUp();
  EXPECT_TRUE(sysop->WaitForText("The door on line 2 ended the visit with exit code"));
  EXPECT_EQ(ExitCodeOf("first"), "0\n");
  int code = door->Wait();
  EXPECT_NE(sysop->Capture().find("exit code " + std::to_string(code) + "."), std::string::npos);
  EXPECT_FALSE(test_support::FileExists(socket_path));
}

// A fatal signal is a way out too: the terminal is put back and the socket removed.
TEST_F(ConsoleTest, ADoorEndedByAFatalSignalPutsTheTerminalBackAndRemovesItsSocket) {
  StartDoor();
  auto sysop = Attach("first");
  ASSERT_TRUE(RowShows(*sysop, 25, "Jonas Reed From Harrow"));
  door->Signal(SIGQUIT);
  EXPECT_EQ(door->Wait(), 128 + SIGQUIT);
  EXPECT_FALSE(test_support::FileExists(socket_path));
  EXPECT_TRUE(sysop->WaitForText("went away without saying how"));
  EXPECT_EQ(sysop->Show("#{alternate_on}"), "0");
}

// A door killed outright cannot say anything: the console still gives its terminal back,
// out of the door's full-screen mode, and says so.
TEST_F(ConsoleTest, ADoorKilledWhileAttachedLeavesTheConsoleATerminalBack) {
  StartDoor();
  auto sysop = Attach("first");
  ASSERT_TRUE(RowShows(*sysop, 25, "Jonas Reed From Harrow"));
  door->Signal(SIGKILL);
  EXPECT_TRUE(sysop->WaitForText("The door on line 2 went away without saying how its visit ended."));
  EXPECT_EQ(ExitCodeOf("first"), "1\n");
  EXPECT_EQ(sysop->Show("#{alternate_on}"), "0");
  EXPECT_EQ(sysop->Show("#{cursor_flag}"), "1");
}

TEST_F(ConsoleTest, AltJRunsAShellWithJobControlOnTheConsole) {
  StartDoor();
  auto sysop = Attach("first");
  ASSERT_TRUE(RowShows(*sysop, 25, "Jonas Reed From Harrow"));
  sysop->SendKeys({"M-j"});
  ASSERT_TRUE(sysop->WaitForText("Type EXIT to get back to door..."));
  sysop->SendKeys({"-l", "case $- in *m*) echo job-control-on;; esac"});
  sysop->SendKeys({"Enter"});
  EXPECT_TRUE(sysop->WaitForText("job-control-on"));
  sysop->SendKeys({"-l", "exit"});
  sysop->SendKeys({"Enter"});
  EXPECT_TRUE(RowShows(*sysop, 25, "Jonas Reed From Harrow"));
  EXPECT_TRUE(RowShows(*sysop, 23, "[ENTER] - Exit, [R] - Relist users online"));
  sysop->SendKeys({"F2"});  // the door's keys are the console's again
  EXPECT_TRUE(RowShows(*sysop, 25, "Brindlecourt v2.3"));
  sysop->SendKeys({"C-]"});
  EXPECT_EQ(ExitCodeOf("first"), "0\n");
  EndVisit();
}

TEST_F(ConsoleTest, TheConsoleFollowsItsTerminalsSizeAndSaysWhenItIsTooSmall) {
  StartDoor();
  auto sysop = Attach("first");
  ASSERT_TRUE(RowShows(*sysop, 25, "Jonas Reed From Harrow"));
  sysop->Resize(70, 20);
  EXPECT_TRUE(RowShows(*sysop, 20, "Terminal 70x20 is smaller than 80x25"));
  sysop->Resize(80, 25);
  EXPECT_TRUE(RowShows(*sysop, 25, "Jonas Reed From Harrow"));
  EXPECT_EQ(sysop->Capture().find("smaller than"), std::string::npos);
  sysop->SendKeys({"C-]"});
  EXPECT_EQ(ExitCodeOf("first"), "0\n");
  EndVisit();
}

// Clients that do everything wrong; after them the door still serves its caller and a
// console, and leaves no socket behind.
TEST_F(ConsoleTest, BadClientsNeitherStopTheDoorNorBlockTheCaller) {
  StartDoor();
  std::vector<int> held;
  held.push_back(ConnectTo(socket_path));  // connects and says nothing
  int garbage = ConnectTo(socket_path);
  EXPECT_TRUE(protocol::Send(garbage, static_cast<protocol::Type>('Z'), "\xff\x00garbage"));
  EXPECT_EQ(AnswerOf(garbage), 0);  // hung up on, no answer
  close(garbage);
  int too_long = ConnectTo(socket_path);
  std::string packet(2000, 'A');
  EXPECT_EQ(send(too_long, packet.data(), packet.size(), 0), 2000);
  EXPECT_EQ(AnswerOf(too_long), 0);
  close(too_long);
  int no_terminal = ConnectTo(socket_path);
  protocol::Send(no_terminal, protocol::Type::kAttach, "xterm");
  EXPECT_EQ(AnswerOf(no_terminal), 'E');
  close(no_terminal);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  int not_a_terminal = ConnectTo(socket_path);
  protocol::Send(not_a_terminal, protocol::Type::kAttach, "xterm", pipe_ends[0]);
  EXPECT_EQ(AnswerOf(not_a_terminal), 'E');
  close(not_a_terminal);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  // Hangs up as soon as its terminal is on its way; then keys flood that terminal.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The door is held still meanwhile, so that it finds the hang-up with the attach whatever
  // the machine's load (otherwise it may attach first, and rightly draw).
  door->Signal(SIGSTOP);
  int hasty = ConnectTo(socket_path);
  protocol::Send(hasty, protocol::Type::kAttach, "xterm", slave);
  close(hasty);
  door->Signal(SIGCONT);
  usleep(300000);
  // Its terminal was not drawn on: the console had gone before the door came to it.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char drawn[64];
  EXPECT_EQ(read(master, drawn, sizeof drawn), -1);
  std::string keys(20000, 'x');
  EXPECT_GT(write(master, keys.data(), keys.size()), 0);
  // Hundreds of connections in a row, most of them never saying a word.
  for (int i = 0; i < 300; ++i) {
    int fd = ConnectTo(socket_path);
    if (i % 3 == 0) protocol::Send(fd, protocol::Type::kList);
    if (fd >= 0) held.push_back(fd);
    if (held.size() > 40) {
      close(held.front());
      held.erase(held.begin());
    }
  }
  // The caller is served at once, and a console attaches.
  ASSERT_TRUE(door->ReadNext("Relist users online"));
  door->Send("r");
  EXPECT_TRUE(door->ReadNext("Relist users online", 3000));
  auto sysop = Attach("first");
  EXPECT_TRUE(RowShows(*sysop, 25, "Jonas Reed From Harrow"));
  // An attached console floods the door with keys it has no use for at the list.
  sysop->SendKeys({"-l", std::string(5000, 'z')});
  sysop->SendKeys({"F2"});
  EXPECT_TRUE(RowShows(*sysop, 25, "Brindlecourt v2.3"));
  door->Send("r");
  EXPECT_TRUE(door->ReadNext("Relist users online", 3000));
  sysop->SendKeys({"C-]"});
  EXPECT_EQ(ExitCodeOf("first"), "0\n");
  for (int fd : held) close(fd);
  close(master);
  close(slave);
  EndVisit();
}

// A place for the socket that cannot be used: the door runs headless as before and says
// why on standard error.
TEST_F(ConsoleTest, AnUnusablePlaceForTheSocketLeavesTheDoorHeadless) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"symlink", [](const std::string& d) { ASSERT_EQ(symlink("/tmp", d.c_str()), 0); }, "is a symbolic link"},
      {"file", [](const std::string& d) { test_support::WriteFile(d, "x"); }, "is not a directory"},
      {"writable", [](const std::string& d) { mkdir(d.c_str(), 0700); chmod(d.c_str(), 0777); },
       "can be written by other users"},
      {"socket path is a file", [](const std::string& d) { mkdir(d.c_str(), 0700); test_support::WriteFile(d + "/line2.sock", ""); },
       "is there and is not a socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(directory);
    c.prepare(directory);
    StartDoor(false);
    door->Send("\r");
    EXPECT_EQ(door->Wait(), 1);
    EXPECT_NE(door->Stderr().find(std::string("No console for line 2: ")), std::string::npos) << door->Stderr();
    EXPECT_NE(door->Stderr().find(c.reason), std::string::npos) << door->Stderr();
  }
  std::filesystem::remove_all(directory);
  std::string deep = bbs.dir / std::string(120, 'd');
  StartDoor(false, {"BRINDLECOURT_CONSOLE_DIR=" + deep});
  door->Send("\r");
  EXPECT_EQ(door->Wait(), 1);
  EXPECT_NE(door->Stderr().find("longer than a Unix socket allows"), std::string::npos) << door->Stderr();
  EXPECT_FALSE(test_support::FileExists(deep));
}

TEST_F(ConsoleTest, ADeadDoorsSocketIsReplacedALiveOneIsNot) {
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  {  // a door that died left its socket
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  StartDoor();
  int fd = ConnectTo(socket_path);
  ASSERT_GE(fd, 0);
  protocol::Send(fd, protocol::Type::kList);
  EXPECT_EQ(AnswerOf(fd), 'I');
  close(fd);
  // A second door for the same line leaves the first one's socket alone.
  auto first = std::move(door);
  StartDoor(false);
  door->Send("\r");
  EXPECT_EQ(door->Wait(), 1);
  EXPECT_NE(door->Stderr().find("another door is running on this line"), std::string::npos) << door->Stderr();
  EXPECT_TRUE(test_support::FileExists(socket_path));
  door = std::move(first);
  EXPECT_NE(Console({}).out.find("   2  Jonas Reed"), std::string::npos);
  EndVisit();
}

}  // namespace
