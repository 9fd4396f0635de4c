// The sysop's side of a running door, on a real terminal: the status line and the hot keys,
// with a caller connected over TCP.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/door_run.h"
#include "support/tmux_session.h"

namespace {

using platform_test::TmuxSession;

const char* const kBbs = R"(
log-template "RA*N.LOG" in-ra
com-port 1
caller name "Jonas Reed" city "Harrow" baud 9600 ansi time-left 45 security 100
online line 1 name "Ada Brook" baud 2400 status 0
online line 2 name "Jonas Reed" baud 9600 status 3
)";

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// The caller: a TCP connection to the door's listening line.
class Caller {
 public:
  explicit Caller(int port) {
    for (int attempt = 0; attempt < 200 && fd_ < 0; ++attempt) {
      int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        fd_ = s;
      } else {
        close(s);
        usleep(20000);
      }
    }
  }
  ~Caller() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connected() const { return fd_ >= 0; }
  // Reads what comes within `ms`; false when the door closed the connection.
  bool Read(int ms) {
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
      char buffer[4096];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      received.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  bool ReadUntil(const std::string& text) {
    for (int i = 0; i < 100 && received.find(text) == std::string::npos; ++i) {
      if (!Read(50)) break;
    }
    return received.find(text) != std::string::npos;
  }
  std::string received;

 private:
  int fd_ = -1;
};

class SysopTest : public ::testing::Test {
 protected:
  void Start() {
    port = FreePort();
    std::string command = "cd " + bbs.line + " && RA=" + bbs.ra + " FOSSIL_COM1=listen:127.0.0.1:" +
                          std::to_string(port) + " " + BRINDLECOURT_BINARY + "; echo $? > " + bbs.dir.path() +
                          "/exit-code; sleep 60";
    tmux = std::make_unique<TmuxSession>(command, 80, 25);
    caller = std::make_unique<Caller>(port);
    ASSERT_TRUE(caller->Connected());
    ASSERT_TRUE(caller->ReadUntil("Relist users online"));
  }
  std::string Row(int y) const {
    std::string capture = tmux->Capture();
    size_t at = 0;
    for (int i = 1; i < y && at != std::string::npos; ++i) at = capture.find('\n', at) + 1;
    return capture.substr(at, capture.find('\n', at) - at);
  }
  bool RowShows(int y, const std::string& text) const {
    return TmuxSession::WaitFor([&] { return Row(y).find(text) != std::string::npos; });
  }
  std::string ExitCode() const {
    TmuxSession::WaitFor([&] { return test_support::FileExists(bbs.dir.path() + "/exit-code"); });
    return bbs.RaFile("../exit-code");
  }

  e2e::BbsRun bbs{kBbs};
  int port = 0;
  std::unique_ptr<TmuxSession> tmux;
  std::unique_ptr<Caller> caller;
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

TEST_F(SysopTest, AltHDropsTheCallersConnection) {
  Start();
  tmux->SendKeys({"M-h"});
  EXPECT_FALSE(caller->Read(3000));
  EXPECT_EQ(ExitCode(), "1\n");
}

}  // namespace
