// The real door as a process of its own, for the benchmarks that run it as a BBS does: a
// BBS laid out with the companion command, the door started in its line's directory with a
// caller on a socketpair at descriptor 3 and, where asked, a pty as the sysop's terminal
// and strace in front of it; the caller's side read until a text comes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"

namespace bench {

// The directory of the running benchmark program, where the door and the companion are.
inline std::string BuildDirectory(const char* argv0) {
  char* resolved = realpath(argv0, nullptr);
  if (!resolved) FailErrno("realpath");
  std::string here = resolved;
  free(resolved);
  return here.substr(0, here.rfind('/') + 1);
}

inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) FailErrno("popen");
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0) Fail("command failed: " + command);
  return out;
}

inline std::string TemporaryDirectory(const std::string& purpose) {
  std::string name = "/tmp/brindlecourt-" + purpose + "-XXXXXX";
  if (!mkdtemp(name.data())) FailErrno("mkdtemp");
  return name;
}

// Lays the BBS of `description` out in dir/ra with the line's directory dir/line.
inline void LayOutBbs(const std::string& build, const std::string& dir, const std::string& description) {
  std::ofstream(dir + "/bbs.txt") << description;
  RunCommand(build + "bbsfiles lay " + dir + "/bbs.txt --ra " + dir + "/ra --line " + dir + "/line");
}

struct DoorOptions {
  std::vector<std::string> params;
  // The pty the door gets as standard input, output and error; -1: /dev/null for all three.
  int terminal = -1;
  // Where strace -f writes its trace of the door; empty: no tracer.
  std::string trace;
};

struct DoorProcess {
  pid_t pid = -1;
  int link = -1;      // the caller's end of the socketpair
  int terminal = -1;  // the sysop's end of the pty, or -1
  std::string seen;   // what the caller received and no ReadUntil has used up yet
};

inline DoorProcess StartDoorProcess(const std::string& build, const std::string& dir, const DoorOptions& options) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) FailErrno("socketpair");
  int master = -1, slave = -1;
  if (options.terminal >= 0) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) FailErrno("openpty");
    fcntl(master, F_SETFD, FD_CLOEXEC);
  }
  DoorProcess d;
  std::fflush(stdout);
  d.pid = fork();
  // A pid of -1 must never reach StopDoor: kill(-1) signals every process we may.
  if (d.pid < 0) FailErrno("fork");
  if (d.pid == 0) {
    dup2(pair[1], 3);
    if (slave >= 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
      if (slave > 3) close(slave);
      setenv("TERM", "xterm", 1);
    } else {
      freopen("/dev/null", "r", stdin);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
    }
    if (chdir((dir + "/line").c_str()) != 0) _exit(126);
    setenv("RA", (dir + "/ra").c_str(), 1);
    setenv("FOSSIL_COM1", "fd:3", 1);
    std::vector<std::string> args;
    if (!options.trace.empty()) args = {"/usr/bin/strace", "-f", "-qq", "-o", options.trace};
    args.push_back(build + "brindlecourt");
    args.insert(args.end(), options.params.begin(), options.params.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pair[1]);
  if (slave >= 0) close(slave);
  d.link = pair[0];
  d.terminal = master;
  return d;
}

inline void WriteTo(int fd, const std::string& bytes) {
  if (!WriteFull(fd, bytes.data(), bytes.size())) FailErrno("write to the door");
}

// The next bytes for the caller, appended to `into`; the sysop's terminal is read
// meanwhile and what it shows dropped, so that the door never waits for room there. The
// number of bytes, 0 when the door closed the link, -1 when `deadline_ns` passed first.
inline ssize_t ReadSome(DoorProcess& d, std::string& into, int64_t deadline_ns) {
  char buffer[1 << 16];
  for (;;) {
    pollfd fds[2] = {{d.link, POLLIN, 0}, {d.terminal, POLLIN, 0}};
    const int left = static_cast<int>((deadline_ns - MonotonicNs()) / 1'000'000);
    if (left <= 0) return -1;
    const int ready = poll(fds, d.terminal >= 0 ? 2 : 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -1;
    if (d.terminal >= 0 && (fds[1].revents & POLLIN)) (void)!read(d.terminal, buffer, sizeof buffer);
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(d.link, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;
      into.append(buffer, static_cast<size_t>(n));
      return n;
    }
  }
}

// Reads the caller's side until `text` has come, and keeps what came after it. False when
// the door ended or `seconds` passed. `count` gets the number of caller bytes read from the
// link in this call up to the end of `text`.
inline bool ReadUntil(DoorProcess& d, const std::string& text, int seconds = 10, size_t* count = nullptr) {
  const int64_t deadline = MonotonicNs() + int64_t{seconds} * 1'000'000'000;
  size_t taken = 0;
  for (;;) {
    const size_t at = d.seen.find(text);
    if (at != std::string::npos) {
      if (count) *count = taken - std::min(taken, d.seen.size() - at - text.size());
      d.seen.erase(0, at + text.size());
      return true;
    }
    // Only the tail can still hold the start of the text.
    if (d.seen.size() >= text.size()) d.seen.erase(0, d.seen.size() - text.size() + 1);
    const ssize_t n = ReadSome(d, d.seen, deadline);
    if (n <= 0) return false;
    taken += static_cast<size_t>(n);
  }
}

// Reads and drops the sysop's terminal until `text` shows there (ANSI codes can split a
// drawn text, so the text should be one run); false when `seconds` pass first.
inline bool TerminalShows(DoorProcess& d, const std::string& text, int seconds = 10) {
  const int64_t deadline = MonotonicNs() + int64_t{seconds} * 1'000'000'000;
  std::string shown;
  char buffer[8192];
  while (shown.find(text) == std::string::npos) {
    if (shown.size() > text.size()) shown.erase(0, shown.size() - text.size());
    pollfd p{d.terminal, POLLIN, 0};
    const int left = static_cast<int>((deadline - MonotonicNs()) / 1'000'000);
    if (left <= 0 || poll(&p, 1, left) <= 0) return false;
    const ssize_t n = read(d.terminal, buffer, sizeof buffer);
    if (n <= 0) return false;
    shown.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

inline void StopDoor(DoorProcess& d) {
  if (d.pid > 0) {
    kill(d.pid, SIGKILL);
    waitpid(d.pid, nullptr, 0);
  }
  d.pid = -1;
  if (d.link >= 0) close(d.link);
  if (d.terminal >= 0) close(d.terminal);
  d.link = d.terminal = -1;
}

// Counts the system calls of a strace -f trace from the first line that `starts` accepts
// to the next line after it that `ends` accepts, both included; each call once (the
// resumption of a call that was cut off is not another). -1 when the span is not there.
inline long CountCalls(const std::string& trace, const std::function<bool(const std::string&)>& starts,
                       const std::function<bool(const std::string&)>& ends, int skip_spans = 0) {
  std::ifstream in(trace);
  long count = 0;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!inside) {
      if (starts(line) && skip_spans-- == 0) inside = true;
      else continue;
    }
    if (line.find(" resumed>") == std::string::npos && line.find("+++ ") == std::string::npos &&
        line.find("--- ") == std::string::npos) {
      ++count;
    }
    if (ends(line) && count > 1) return count;
  }
  return -1;
}

}  // namespace bench
