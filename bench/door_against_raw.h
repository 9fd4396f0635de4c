// What the benchmarks that race the door's output against raw writes to a socket caller
// share: the two paths, the socket pair, the raw sender, the drainer at the caller's end,
// the counting of a sender's system calls under strace between two marks, the command
// line and the report's lines.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_support.h"

namespace bench {

enum class Path { kDoor, kRaw };

inline const char* PathName(Path path) { return path == Path::kDoor ? "door" : "raw"; }

inline Path ParsePath(std::string_view name) {
  if (name == "door") return Path::kDoor;
  if (name == "raw") return Path::kRaw;
  Fail("no path named " + std::string(name));
}

// The sender's end is [0], the drainer's [1].
inline std::array<int, 2> SocketPair() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) FailErrno("socketpair");
  return {ends[0], ends[1]};
}

// The bytes straight to the socket in blocks of `block`, then the end of the stream.
inline void SendRaw(int fd, std::string_view bytes, size_t block) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + done, std::min(block, bytes.size() - done), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) FailErrno("raw send");
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// ---- The drainer -----------------------------------------------------------------------

struct DrainReport {
  int64_t done_ns = 0;  // CLOCK_MONOTONIC when the last byte was read
  uint64_t received = 0;
  uint64_t first_wrong = UINT64_MAX;  // offset of the first byte that was not the one sent
};

struct Drainer {
  pid_t pid = -1;
  int report = -1;
};

namespace drainer_detail {

// Reads `fd` until it has every byte of `expected` and then the end of the stream (or more
// bytes than expected), checking them on the way.
inline DrainReport Drain(int fd, std::string_view expected) {
  static std::vector<char> buffer(256 * 1024);
  DrainReport result;
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const size_t got = static_cast<size_t>(n);
    const bool fits = result.received + got <= expected.size();
    if (result.first_wrong == UINT64_MAX &&
        (!fits || std::memcmp(buffer.data(), expected.data() + result.received, got) != 0)) {
      for (size_t i = 0; i < got; ++i) {
        if (result.received + i >= expected.size() || buffer[i] != expected[result.received + i]) {
          result.first_wrong = result.received + i;
          break;
        }
      }
    }
    result.received += got;
    if (result.received == expected.size()) result.done_ns = MonotonicNs();
    if (result.received > expected.size()) break;
  }
  if (result.done_ns == 0) result.done_ns = MonotonicNs();
  return result;
}

// The drainers' process, forked once and kept: a process forked for each run would share
// the sender's memory copy-on-write during that run, and every page the sender then wrote
// would cost it a fault and a copy, and a sender with a second thread a flush of that
// thread's processor besides; a caller's terminal is no fork of the door. Each run it is
// sent the caller's end of the link and the bytes to expect, says 'r', drains and reports.
struct Server {
  pid_t pid = -1;
  int control = -1;
};

inline Server& TheServer() {
  static Server server;
  return server;
}

// A message of the size word with room for one descriptor beside it.
inline msghdr DescriptorMessage(iovec& data, char (&space)[CMSG_SPACE(sizeof(int))]) {
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = space;
  message.msg_controllen = sizeof space;
  return message;
}

inline bool SendDescriptor(int socket, int fd, uint64_t size) {
  char space[CMSG_SPACE(sizeof(int))] = {};
  iovec data{&size, sizeof size};
  msghdr message = DescriptorMessage(data, space);
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  return sendmsg(socket, &message, 0) == static_cast<ssize_t>(sizeof size);
}

inline int ReceiveDescriptor(int socket, uint64_t& size) {
  char space[CMSG_SPACE(sizeof(int))] = {};
  iovec data{&size, sizeof size};
  msghdr message = DescriptorMessage(data, space);
  if (recvmsg(socket, &message, MSG_CMSG_CLOEXEC) != static_cast<ssize_t>(sizeof size)) return -1;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

[[noreturn]] inline void Serve(int control) {
  std::string expected;
  for (;;) {
    uint64_t size = 0;
    const int fd = ReceiveDescriptor(control, size);
    if (fd < 0) _exit(0);  // the benchmark is done
    expected.resize(size);
    if (!ReadFull(control, expected.data(), size) || !WriteFull(control, "r", 1)) _exit(3);
    const DrainReport result = Drain(fd, expected);
    close(fd);
    if (!WriteFull(control, &result, sizeof result)) _exit(3);
  }
}

inline Server& Started() {
  Server& server = TheServer();
  if (server.pid > 0) return server;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) FailErrno("socketpair");
  const pid_t pid = fork();
  if (pid < 0) FailErrno("fork");
  if (pid == 0) {
    // Nothing of the benchmark's but its end of the control link: a sender's end held here
    // would keep the end of its stream from ever coming.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != ends[1]) close(fd);
    }
    Serve(ends[1]);
  }
  close(ends[1]);
  server = {pid, ends[0]};
  return server;
}

}  // namespace drainer_detail

// The caller's end `fd` drained and checked against `expected` by the drainers' process,
// which says when it is reading; the sender's end is no business of it, so the end of the
// stream comes when the sender closes it.
inline Drainer StartDrainer(int fd, int /*sender_end*/, std::string_view expected) {
  drainer_detail::Server& server = drainer_detail::Started();
  char ready = 0;
  if (!drainer_detail::SendDescriptor(server.control, fd, expected.size()) ||
      !WriteFull(server.control, expected.data(), expected.size()) || !ReadFull(server.control, &ready, 1)) {
    Fail("the drainer did not start");
  }
  return {server.pid, server.control};
}

inline DrainReport FinishDrainer(const Drainer& drainer, Path path, size_t expected) {
  DrainReport result;
  if (!ReadFull(drainer.report, &result, sizeof result)) {
    Fail("the drainer of the " + std::string(PathName(path)) + " path gave no report");
  }
  if (result.received != expected || result.first_wrong != UINT64_MAX) {
    std::string what = std::string("the caller of the ") + PathName(path) + " path received " +
                       std::to_string(result.received) + " bytes of " + std::to_string(expected);
    if (result.first_wrong != UINT64_MAX) what += ", the first wrong at offset " + std::to_string(result.first_wrong);
    Fail(what);
  }
  return result;
}

// ---- Counting under strace -------------------------------------------------------------

// The sender of a counting run writes these around what is counted; strace shows them as
// failed writes, so the trace marks its own boundaries.
inline constexpr std::string_view kBeginMarker = "bench: phase begins";
inline constexpr std::string_view kEndMarker = "bench: phase ends";

inline void Mark(std::string_view marker) {
  // Fails with EBADF on purpose: only the trace is meant to see it.
  [[maybe_unused]] const ssize_t ignored = write(-1, marker.data(), marker.size());
}

struct CallCount {
  uint64_t total = 0;
  std::map<std::string, uint64_t> by_name;
  uint64_t waiting_polls = 0;  // polls with a timeout other than 0
};

// The timeout of a poll or ppoll call as strace shows it. poll([...], nfds, timeout) ends
// with it; ppoll([...], nfds, timeout, sigmask, sigsetsize) has it third: a timespec, or
// NULL for no limit.
inline std::string_view PollTimeout(std::string_view name, std::string_view call) {
  const size_t close = call.rfind(") = ");
  if (close == std::string_view::npos) return {};
  if (name == "poll") {
    const size_t comma = call.rfind(", ", close);
    return comma == std::string_view::npos ? std::string_view() : call.substr(comma + 2, close - comma - 2);
  }
  // Past the descriptor array (or NULL) and the count.
  const size_t open = call.find('(');
  size_t at = call.substr(open + 1).starts_with("[") ? call.find("], ", open) : call.find(", ", open);
  if (at == std::string_view::npos) return {};
  at = call.find(", ", call[at] == ']' ? at + 3 : at + 2);
  if (at == std::string_view::npos || at > close) return {};
  at += 2;
  const size_t end = call[at] == '{' ? call.find('}', at) : call.find(", ", at);
  if (end == std::string_view::npos || end > close) return {};
  return call.substr(at, end + (call[at] == '{' ? 1 : 0) - at);
}

// strace -f -o writes "PID name(args) = result"; a call that blocks while another thread
// runs is split into "<unfinished ...>" and "<... name resumed>", counted once.
inline CallCount ParseTrace(const std::string& file) {
  std::ifstream in(file);
  if (!in) Fail("cannot read the trace " + file);
  const std::string begin = "write(-1, \"" + std::string(kBeginMarker) + "\"";
  const std::string end = "write(-1, \"" + std::string(kEndMarker) + "\"";
  CallCount count;
  bool inside = false, ended = false;
  for (std::string line; std::getline(in, line);) {
    size_t at = 0;
    if (line.starts_with("[pid")) at = line.find(']') + 1;
    while (at < line.size() && (std::isdigit(static_cast<unsigned char>(line[at])) || line[at] == ' ')) ++at;
    const std::string_view call = std::string_view(line).substr(at);
    if (call.starts_with(begin)) {
      inside = true;
      continue;
    }
    if (call.starts_with(end)) {
      ended = true;
      break;
    }
    if (!inside || call.starts_with("<...") || call.starts_with("---") || call.starts_with("+++")) continue;
    const size_t paren = call.find('(');
    if (paren == std::string_view::npos || paren == 0) continue;
    const std::string name(call.substr(0, paren));
    ++count.total;
    ++count.by_name[name];
    if (name == "poll" || name == "ppoll") {
      if (const auto timeout = PollTimeout(name, call); timeout != "0" && timeout != "{tv_sec=0, tv_nsec=0}") {
        ++count.waiting_polls;
      }
    }
  }
  if (!inside || !ended) Fail("the trace " + file + " does not hold both phase markers");
  return count;
}

struct TracedSender {
  pid_t tracer = -1;
  std::string trace;  // the file strace writes
};

// Runs `self --send PATH ARGS...` under strace into a fresh file of TMPDIR named after
// `trace_prefix`; descriptors named in `args` must be left open across exec.
inline TracedSender StartTracedSender(const std::string& self, const std::string& trace_prefix, Path path,
                                      const std::vector<std::string>& args) {
  const char* tmpdir = std::getenv("TMPDIR");
  TracedSender sender;
  sender.trace = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/" + trace_prefix + "XXXXXX";
  const int trace_fd = mkstemp(sender.trace.data());
  if (trace_fd < 0) FailErrno("mkstemp");
  close(trace_fd);
  sender.tracer = fork();
  if (sender.tracer < 0) FailErrno("fork");
  if (sender.tracer == 0) {
    // The leak check of a sanitizer build cannot run under a tracer.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string options = (sanitizer ? std::string(sanitizer) + ":" : std::string()) + "detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    std::vector<const char*> argv = {"strace", "-f", "-qq", "-e", "signal=none", "-o", sender.trace.c_str(),
                                     self.c_str(), "--send", PathName(path)};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    execvp("strace", const_cast<char* const*>(argv.data()));
    std::fprintf(stderr, "%s: cannot run strace (Debian package strace): %s\n", program_invocation_short_name,
                 std::strerror(errno));
    _exit(127);
  }
  return sender;
}

// True when the traced sender ran to its end and succeeded.
inline bool FinishTracedSender(const TracedSender& sender) {
  int status = 0;
  waitpid(sender.tracer, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string Breakdown(const CallCount& count) {
  std::vector<std::pair<uint64_t, std::string>> calls;
  for (const auto& [name, n] : count.by_name) calls.emplace_back(n, name);
  std::sort(calls.rbegin(), calls.rend());
  std::string text;
  for (const auto& [n, name] : calls) text += (text.empty() ? "" : ", ") + name + " " + std::to_string(n);
  return text;
}

// ---- Command line and report -----------------------------------------------------------

struct Options {
  bool time = true;
  bool count = true;
  int runs = 5;
};

// --time, --count and --runs N (`runs` without it); anything else gets the usage and exit
// code 2.
inline Options ParseOptions(const std::vector<std::string_view>& args, int runs = 5) {
  Options options;
  options.runs = runs;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--time") {
      options.count = false;
    } else if (args[i] == "--count") {
      options.time = false;
    } else if (args[i] == "--runs" && i + 1 < args.size() && std::atoi(args[i + 1].data()) > 0) {
      options.runs = std::atoi(args[++i].data());
    } else {
      std::fprintf(stderr, "usage: %s [--time | --count] [--runs N]\n", program_invocation_short_name);
      std::exit(2);
    }
  }
  if (!options.time && !options.count) options.time = options.count = true;
  return options;
}

inline std::string SelfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) FailErrno("readlink /proc/self/exe");
  return std::string(path, static_cast<size_t>(n));
}

inline const char* Verdict(bool holds) { return holds ? "holds" : "MISSED"; }

// The system calls of both paths and the door's per KiB against its target; `door_note`,
// when not empty, is a line of its own after the door's calls. True when the target holds.
inline bool ReportCalls(const CallCount& door, const CallCount& raw, double kib, double max_per_kib,
                        const std::string& door_note = {}) {
  const double door_per_kib = static_cast<double>(door.total) / kib;
  const double raw_per_kib = static_cast<double>(raw.total) / kib;
  std::printf("  system calls (strace)   door %6llu  = %.3f per KiB\n", static_cast<unsigned long long>(door.total),
              door_per_kib);
  std::printf("                          raw  %6llu  = %.3f per KiB\n", static_cast<unsigned long long>(raw.total),
              raw_per_kib);
  std::printf("  door calls: %s\n", Breakdown(door).c_str());
  if (!door_note.empty()) std::printf("%s\n", door_note.c_str());
  std::printf("  raw calls:  %s\n", Breakdown(raw).c_str());
  const bool holds = door_per_kib <= max_per_kib;
  std::printf("  target: door at most %.0f call per KiB ........ %s (%.3f)\n", max_per_kib, Verdict(holds),
              door_per_kib);
  return holds;
}

// Both paths' best throughput and the door's share of raw against its target; `door_note`
// follows the door's figure on its line. True when the target holds.
inline bool ReportThroughput(int runs, double door_mib_s, double raw_mib_s, double min_share,
                             const std::string& door_note = {}) {
  const double share = door_mib_s / raw_mib_s;
  std::printf("  throughput (best of %d)  door %9.2f MiB/s%s\n", runs, door_mib_s, door_note.c_str());
  std::printf("                          raw  %9.2f MiB/s\n", raw_mib_s);
  const bool holds = share >= min_share;
  std::printf("  target: door at least %.0f %% of raw ........... %s (%.2f %%)\n", min_share * 100, Verdict(holds),
              share * 100);
  return holds;
}

}  // namespace bench
