// Real peers for the FOSSIL driver's tests: the driver's setting in the environment, a
// door that makes its requests, and the other end of the line read and written with
// bounded waits so that a broken driver fails a test instead of hanging it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fossil_driver.h"
#include "support/fake_clock.h"

namespace fossil_peers {

// FOSSIL_COM<n> set for the life of the object and put back after.
class ScopedSetting {
 public:
  ScopedSetting(int com, std::optional<std::string> value) : name_("FOSSIL_COM" + std::to_string(com)) {
    if (const char* old = getenv(name_.c_str())) old_ = old;
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ~ScopedSetting() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A clock that moves only when told to.
struct FakeClock {
  int64_t now_ns = 1'000'000'000;
  void Advance(int64_t ns) { now_ns += ns; }
};

struct LineStatus {
  bool waiting = false;
  bool carrier = false;
};

// Requests as the door makes them: every register but AH, AL and DX zero.
class Door {
 public:
  explicit Door(platform::FossilDriver& driver, uint16_t port = 0) : driver_(driver), port_(port) {}

  platform::Registers Call(uint8_t function, uint8_t al = 0) {
    platform::Registers registers;
    registers.set_ah(function);
    registers.set_al(al);
    registers.dx = port_;
    driver_.Request(registers);
    return registers;
  }
  uint16_t Init() { return Call(platform::fossil::kInit).ax; }
  bool Present() { return Init() == platform::fossil::kSignature; }
  void Deinit() { Call(platform::fossil::kDeinit); }
  LineStatus Status() {
    const platform::Registers r = Call(platform::fossil::kStatus);
    return {(r.ah() & platform::fossil::kDataWaiting) != 0, (r.al() & platform::fossil::kCarrier) != 0};
  }
  void Transmit(uint8_t byte) { Call(platform::fossil::kTransmit, byte); }
  // A carrier test before every byte, as the door's output does.
  void Send(std::string_view text) {
    for (char c : text) {
      Status();
      Transmit(static_cast<uint8_t>(c));
    }
  }
  uint8_t Receive() { return Call(platform::fossil::kReceive).al(); }
  void SetDtr(bool raise) { Call(platform::fossil::kSetDtr, raise ? 1 : 0); }
  void Flush() { Call(platform::fossil::kFlushOutput); }

  // Polls for keys as a waiting door does, sleeping on the driver's descriptor between
  // polls, until `count` bytes came, the carrier went, or `timeout_ms` passed.
  std::string ReceiveUpTo(size_t count, int timeout_ms = 5000) {
    std::string received;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (received.size() < count && std::chrono::steady_clock::now() < end) {
      const LineStatus status = Status();
      if (status.waiting) {
        received.push_back(static_cast<char>(Receive()));
        continue;
      }
      if (!status.carrier) break;
      driver_.PushOutput();
      pollfd line{driver_.WaitDescriptor(), POLLIN, 0};
      if (!driver_.HasBufferedInput()) poll(&line, line.fd >= 0 ? 1 : 0, 10);
    }
    return received;
  }

 private:
  platform::FossilDriver& driver_;
  uint16_t port_;
};

// Reads from the peer's end until `count` bytes came, end of file, or `timeout_ms` passed
// without a byte.
inline std::string ReadFor(int fd, size_t count, int timeout_ms = 5000) {
  std::string data;
  char buffer[65536];
  while (data.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) break;
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - data.size()));
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

// Whatever the peer can read within `wait_ms`, stopping at the first quiet moment.
inline std::string ReadAvailable(int fd, int wait_ms = 0) {
  std::string data;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, data.empty() ? wait_ms : 0) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

// True when the peer's end reports end of file (or a hang-up error) within `timeout_ms`.
inline bool SeesEndOfFile(int fd, int timeout_ms = 5000) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
}

inline bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) {
      const ssize_t w = write(fd, data.data(), data.size());
      if (w <= 0) return false;
      data.remove_prefix(static_cast<size_t>(w));
      continue;
    }
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Both ends of a connected stream socket pair, closed at the end unless taken.
struct SocketPair {
  int door = -1, peer = -1;
  SocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      door = fds[0];
      peer = fds[1];
    }
  }
  ~SocketPair() {
    if (door >= 0) close(door);
    if (peer >= 0) close(peer);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  std::string DoorSetting(std::string_view suffix = "") const { return "fd:" + std::to_string(door) + std::string(suffix); }
  // The driver closes the descriptor it was handed at deinit; this one no longer does.
  void HandOver() { door = -1; }
};

// A pseudo-terminal: the master is the caller's side, the slave the line the door uses.
struct Pty {
  int master = -1, slave = -1;
  std::string path;
  Pty() {
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  void CloseSlave() {
    if (slave >= 0) close(slave);
    slave = -1;
  }
};

// The loopback address of `family` with `port`; the length of what was filled in.
inline socklen_t LoopbackAddress(int family, uint16_t port, sockaddr_storage& storage) {
  storage = {};
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4->sin_port = htons(port);
    return sizeof *v4;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  v6->sin6_family = AF_INET6;
  v6->sin6_addr = in6addr_loopback;
  v6->sin6_port = htons(port);
  return sizeof *v6;
}

// A TCP port on the loopback address that nothing listens on just now; 0 when the
// family has no loopback address here.
inline uint16_t FreePort(int family = AF_INET) {
  const int s = socket(family, SOCK_STREAM, 0);
  sockaddr_storage storage;
  socklen_t length = LoopbackAddress(family, 0, storage);
  uint16_t port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&storage), length) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&storage), &length) == 0) {
    port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                   : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
  }
  close(s);
  return port;
}

// Connects to the loopback address, retrying while nothing listens yet, for up to
// `timeout_ms`; -1 when it never could.
inline int ConnectLoopback(int family, uint16_t port, int timeout_ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    const int s = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage storage;
    const socklen_t length = LoopbackAddress(family, port, storage);
    if (connect(s, reinterpret_cast<sockaddr*>(&storage), length) == 0) return s;
    close(s);
    usleep(10'000);
  }
  return -1;
}

inline std::string AllByteValues() {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  return all;
}

}  // namespace fossil_peers
