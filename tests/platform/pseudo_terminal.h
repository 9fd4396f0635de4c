// A pseudo-terminal for in-process tests of the host terminal code, and a way to put a
// descriptor in place of standard input, output or error for the length of a test.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace platform_test {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_path_ = ptsname(master_);
    slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    tcgetattr(slave_, &found_);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  const std::string& slave_path() const { return slave_path_; }

  // What the program wrote to the terminal since the last call.
  std::string Drain() {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    return out;
  }
  // Typed on the terminal.
  void Type(std::string_view bytes) {
    ssize_t ignored = write(master_, bytes.data(), bytes.size());
    (void)ignored;
  }
  // The far end goes away, as a sysop's terminal window is closed.
  void HangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  termios Modes() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }
  bool ModesAsFound() const {
    termios now = Modes();
    return now.c_iflag == found_.c_iflag && now.c_oflag == found_.c_oflag &&
           now.c_lflag == found_.c_lflag && now.c_cflag == found_.c_cflag &&
           now.c_cc[VMIN] == found_.c_cc[VMIN] && now.c_cc[VTIME] == found_.c_cc[VTIME];
  }

 private:
  int master_ = -1, slave_ = -1;
  std::string slave_path_;
  termios found_{};
};

// Puts `fd` in place of a standard descriptor until Restore() or the end of the scope;
// a test restores before it reports anything.
class DescriptorSwap {
 public:
  DescriptorSwap(int standard_fd, int fd) : standard_fd_(standard_fd) {
    std::fflush(stdout);
    std::fflush(stderr);
    saved_ = dup(standard_fd);
    dup2(fd, standard_fd);
  }
  ~DescriptorSwap() { Restore(); }
  DescriptorSwap(const DescriptorSwap&) = delete;
  DescriptorSwap& operator=(const DescriptorSwap&) = delete;
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, standard_fd_);
    close(saved_);
    saved_ = -1;
  }

 private:
  int standard_fd_;
  int saved_ = -1;
};

}  // namespace platform_test
