// A running door with the sysop on a real terminal (tmux) and a caller over TCP, the line
// listening on a free local port.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "e2e/door_run.h"
#include "support/tmux_session.h"

namespace e2e {

inline int FreePort() {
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
class TcpCaller {
 public:
  explicit TcpCaller(int port) {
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
  ~TcpCaller() {
    if (fd_ >= 0) close(fd_);
  }
  TcpCaller(const TcpCaller&) = delete;
  TcpCaller& operator=(const TcpCaller&) = delete;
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
  void Send(const std::string& bytes) const {
    for (size_t sent = 0; sent < bytes.size();) {
      ssize_t n = write(fd_, bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  std::string received;

 private:
  int fd_ = -1;
};

// A BBS of two lines, the caller on line 2 with ANSI.
inline constexpr const char* kTwoLineBbs = R"(
log-template "RA*N.LOG" in-ra
com-port 1
caller name "Jonas Reed" city "Harrow" baud 9600 ansi time-left 45 security 100
online line 1 name "Ada Brook" baud 2400 status 0
online line 2 name "Jonas Reed" baud 9600 status 3
)";

class SysopTerminalTest : public ::testing::Test {
 protected:
  explicit SysopTerminalTest(const std::string& description) : bbs(description) {}

  // Starts the door under tmux with `environment` ("NAME=value ...") before it and `params`
  // after it, and connects the caller; the door's exit code goes to <dir>/exit-code. In the background,
  // the door runs as a job of a shell that keeps the terminal in its foreground, with the
  // terminal's stop signals at their defaults as in a job of an interactive shell.
  void Start(const std::string& environment = "", bool in_background = false, const std::string& params = "") {
    Launch(environment, in_background, params);
    caller = std::make_unique<TcpCaller>(port);
    ASSERT_TRUE(caller->Connected());
    ASSERT_TRUE(caller->ReadUntil("Relist users online"));
  }
  // The door alone, waiting for its caller.
  void Launch(const std::string& environment = "", bool in_background = false, const std::string& params = "") {
    port = FreePort();
    std::string door = environment + " RA=" + bbs.ra + " FOSSIL_COM1=listen:127.0.0.1:" + std::to_string(port) +
                       " " + BRINDLECOURT_BINARY + (params.empty() ? "" : " " + params);
    if (in_background) door = "{ env --default-signal=TTOU,TTIN " + door + " & wait $!; }";
    std::string command = std::string(in_background ? "set -m; " : "") + "cd " + bbs.line + " && " + door +
                          "; echo $? > " + bbs.dir.path() + "/exit-code; sleep 60";
    tmux = std::make_unique<platform_test::TmuxSession>(command, 80, 25);
  }
  // The caller hangs up and the door ends while its terminal is still there. Left to the
  // terminal's hang-up when tmux goes, it would end unwatched after the test, and under the
  // sanitizers its leak check at exit was seen to hang, spinning, in that hang-up.
  void TearDown() override {
    caller.reset();
    if (tmux) {
      platform_test::TmuxSession::WaitFor(
          [&] { return test_support::FileExists(bbs.dir.path() + "/exit-code"); });
    }
  }
  std::string Row(int y) const {
    std::string capture = tmux->Capture();
    size_t at = 0;
    for (int i = 1; i < y && at != std::string::npos; ++i) at = capture.find('\n', at) + 1;
    return capture.substr(at, capture.find('\n', at) - at);
  }
  bool RowShows(int y, const std::string& text) const {
    return platform_test::TmuxSession::WaitFor([&] { return Row(y).find(text) != std::string::npos; });
  }
  std::string ExitCode() const {
    platform_test::TmuxSession::WaitFor([&] { return test_support::FileExists(bbs.dir.path() + "/exit-code"); });
    return bbs.RaFile("../exit-code");
  }

  BbsRun bbs;
  int port = 0;
  std::unique_ptr<platform_test::TmuxSession> tmux;
  std::unique_ptr<TcpCaller> caller;
};

}  // namespace e2e
