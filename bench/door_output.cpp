// How the door's text reaches a caller on a socket: 1 MiB of ANSI text through DoorWrite in
// 80-byte pieces, against the same bytes written straight to the socket in 4 KiB blocks.
// A drainer process at the other end reads as fast as it can; the clock stops when it has
// every byte. Throughput is timed without a tracer; system calls are counted in separate
// runs of the sender under strace.
//
//   bench_door_output              timing runs, then the counting runs
//   bench_door_output --time       timing runs only
//   bench_door_output --count      counting runs only
//   bench_door_output --runs N     timing runs per path (5)
//
// Exits 1 when a target it measured is missed, 2 when it could not measure.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "term/dual_output.h"

namespace {

constexpr size_t kTotal = 1 << 20;
constexpr size_t kPiece = 80;
constexpr size_t kRawBlock = 4096;
constexpr double kMaxCallsPerKib = 1.0;
constexpr double kMinShareOfRaw = 0.5;

// The sender of a counting run writes these around what is counted; strace shows them as
// failed writes, so the trace marks its own boundaries.
constexpr std::string_view kBeginMarker = "bench: phase begins";
constexpr std::string_view kEndMarker = "bench: phase ends";

enum class Path { kDoor, kRaw };

const char* PathName(Path path) { return path == Path::kDoor ? "door" : "raw"; }

[[noreturn]] void Fail(const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "bench_door_output: %s\n", what.c_str());
  std::exit(2);
}

[[noreturn]] void FailErrno(const std::string& what) { Fail(what + ": " + std::strerror(errno)); }

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// ---- The text --------------------------------------------------------------------------

constexpr std::array<std::string_view, 16> kWords = {
    "Welcome", "to", "the", "board", "caller", "online", "Node", "message", "files",
    "sysop", "last", "visit", "downloads", "chat", "bulletin", "today"};
// Single and double box lines, corners, tees and shades of code page 437.
constexpr std::array<uint8_t, 14> kBoxBytes = {0xB0, 0xB1, 0xB2, 0xB3, 0xBA, 0xBB, 0xBC,
                                               0xC4, 0xC8, 0xC9, 0xCD, 0xDA, 0xBF, 0xDB};

// One line as a door draws it: colour codes, words and box runs, padded to 78 columns and
// ended by CR LF, so that every piece is a whole line of 80 bytes.
std::string Piece(bench::Random& random) {
  constexpr size_t kBody = kPiece - 2;
  std::string piece;
  for (;;) {
    std::string token;
    const uint32_t kind = random.Below(10);
    if (kind < 2) {
      token = "\x1b[" + std::to_string(random.Below(2)) + ";" + std::to_string(30 + random.Below(8)) + ";" +
              std::to_string(40 + random.Below(8)) + "m";
    } else if (kind < 4) {
      token.assign(1 + random.Below(12), static_cast<char>(kBoxBytes[random.Below(kBoxBytes.size())]));
    } else {
      token = std::string(kWords[random.Below(kWords.size())]) + " ";
    }
    if (piece.size() + token.size() > kBody) break;
    piece += token;
  }
  piece.resize(kBody, ' ');
  return piece + "\r\n";
}

std::string AnsiText() {
  bench::Random random(0x9E3779B97F4A7C15ull);  // the same text in the counting sender
  std::string text;
  while (text.size() < kTotal) text += Piece(random);
  text.resize(kTotal);
  return text;
}

// ---- The two senders -------------------------------------------------------------------

void SendRaw(int fd, std::string_view text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = send(fd, text.data() + done, std::min(kRawBlock, text.size() - done), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) FailErrno("raw send");
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// A remote ANSI caller on COM1 whose driver setting names the socket. The driver closes the
// descriptor at deinit, as it does with any link it was handed.
void SendDoor(int fd, std::string_view text) {
  door::Session.RemoteActive = true;
  door::Session.Baud = 9600;
  door::Session.AnsiMode = true;
  door::Session.ComPort = 0;
  setenv("FOSSIL_COM1", ("fd:" + std::to_string(fd)).c_str(), 1);
  if (!door::FossilInit()) Fail("the FOSSIL driver did not answer the init request for fd:" + std::to_string(fd));
  for (size_t done = 0; done < text.size(); done += kPiece) term::DoorWrite(text.substr(done, kPiece));
  door::FossilFlush();
  door::FossilDeinit();
}

void Send(Path path, int fd, std::string_view text) {
  if (path == Path::kDoor) {
    SendDoor(fd, text);
  } else {
    SendRaw(fd, text);
  }
}

// ---- The drainer -----------------------------------------------------------------------

struct DrainReport {
  int64_t done_ns = 0;  // CLOCK_MONOTONIC when the last byte was read
  uint64_t received = 0;
  uint8_t intact = 0;   // every byte was the one sent, in order
};

void WriteFull(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(3);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

bool ReadFull(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

struct Drainer {
  pid_t pid = -1;
  int report = -1;
};

// A child that reads `fd` until it has every byte of `expected` (or end of file), checking
// them on the way. It says 'r' when it is reading, then sends its DrainReport.
Drainer StartDrainer(int fd, std::string_view expected) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) FailErrno("pipe2");
  const pid_t pid = fork();
  if (pid < 0) FailErrno("fork");
  if (pid == 0) {
    close(report[0]);
    std::vector<char> buffer(256 * 1024, 1);
    DrainReport result;
    result.intact = 1;
    WriteFull(report[1], "r", 1);
    while (result.received < expected.size()) {
      const ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      const size_t got = static_cast<size_t>(n);
      if (result.received + got > expected.size() ||
          std::memcmp(buffer.data(), expected.data() + result.received, got) != 0) {
        result.intact = 0;
      }
      result.received += got;
    }
    result.done_ns = MonotonicNs();
    WriteFull(report[1], &result, sizeof result);
    _exit(0);
  }
  close(report[1]);
  char ready = 0;
  if (!ReadFull(report[0], &ready, 1)) Fail("the drainer did not start");
  return {pid, report[0]};
}

DrainReport FinishDrainer(const Drainer& drainer, Path path, size_t expected) {
  DrainReport result;
  const bool reported = ReadFull(drainer.report, &result, sizeof result);
  close(drainer.report);
  int status = 0;
  waitpid(drainer.pid, &status, 0);
  if (!reported) Fail("the drainer of the " + std::string(PathName(path)) + " path gave no report");
  if (result.received != expected || !result.intact) {
    Fail(std::string("the caller of the ") + PathName(path) + " path received " + std::to_string(result.received) +
         " of " + std::to_string(expected) + " bytes" + (result.intact ? "" : ", not the bytes sent"));
  }
  return result;
}

// The sender's end is [0], the drainer's [1].
std::array<int, 2> SocketPair() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) FailErrno("socketpair");
  return {ends[0], ends[1]};
}

// ---- Timing ----------------------------------------------------------------------------

// Seconds from the sender's first step until the drainer holds the last byte.
double TimeOnce(Path path, const std::string& text) {
  const auto ends = SocketPair();
  const Drainer drainer = StartDrainer(ends[1], text);
  close(ends[1]);
  const int64_t start = MonotonicNs();
  Send(path, ends[0], text);
  const DrainReport result = FinishDrainer(drainer, path, text.size());
  return static_cast<double>(result.done_ns - start) / 1e9;
}

struct Timing {
  double door_mib_s = 0;
  double raw_mib_s = 0;
};

// The paths take turns, so that both see the same machine; the best run of each counts.
Timing TimeBoth(const std::string& text, int runs) {
  double best_door = 1e9, best_raw = 1e9;
  for (int i = 0; i < runs; ++i) {
    best_raw = std::min(best_raw, TimeOnce(Path::kRaw, text));
    best_door = std::min(best_door, TimeOnce(Path::kDoor, text));
  }
  const double mib = static_cast<double>(text.size()) / (1 << 20);
  return {mib / best_door, mib / best_raw};
}

// ---- Counting --------------------------------------------------------------------------

void Mark(std::string_view marker) {
  // Fails with EBADF on purpose: only the trace is meant to see it.
  [[maybe_unused]] const ssize_t ignored = write(-1, marker.data(), marker.size());
}

// The sender of a counting run, started under strace by CountOnce.
int SenderMain(Path path, int fd) {
  const std::string text = AnsiText();
  Mark(kBeginMarker);
  Send(path, fd, text);
  Mark(kEndMarker);
  return 0;
}

struct CallCount {
  uint64_t total = 0;
  std::map<std::string, uint64_t> by_name;
};

// strace -f -o writes "PID name(args) = result"; a call that blocks while another thread
// runs is split into "<unfinished ...>" and "<... name resumed>", counted once.
CallCount ParseTrace(const std::string& file) {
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
    ++count.total;
    ++count.by_name[std::string(call.substr(0, paren))];
  }
  if (!inside || !ended) Fail("the trace " + file + " does not hold both phase markers");
  return count;
}

CallCount CountOnce(Path path, const std::string& text, const std::string& self) {
  const auto ends = SocketPair();
  // The traced sender gets the socket; the drainer stays outside the trace.
  fcntl(ends[0], F_SETFD, 0);
  const Drainer drainer = StartDrainer(ends[1], text);
  close(ends[1]);
  const char* tmpdir = std::getenv("TMPDIR");
  std::string trace_name = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/bench_door_output.XXXXXX";
  char* trace = trace_name.data();
  const int trace_fd = mkstemp(trace);
  if (trace_fd < 0) FailErrno("mkstemp");
  close(trace_fd);
  const pid_t tracer = fork();
  if (tracer < 0) FailErrno("fork");
  if (tracer == 0) {
    // The leak check of a sanitizer build cannot run under a tracer.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (sanitizer ? std::string(sanitizer) + ":" : std::string()).append("detect_leaks=0").c_str(), 1);
    const std::string fd = std::to_string(ends[0]);
    execlp("strace", "strace", "-f", "-qq", "-e", "signal=none", "-o", trace, self.c_str(), "--send",
           PathName(path), fd.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "bench_door_output: cannot run strace (Debian package strace): %s\n", std::strerror(errno));
    _exit(127);
  }
  close(ends[0]);
  int status = 0;
  waitpid(tracer, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    kill(drainer.pid, SIGKILL);
    unlink(trace);
    Fail(std::string("the traced ") + PathName(path) + " sender failed");
  }
  // A trace without its markers stays behind for a look; the error names it.
  CallCount count = ParseTrace(trace);
  unlink(trace);
  FinishDrainer(drainer, path, text.size());
  return count;
}

std::string Breakdown(const CallCount& count) {
  std::vector<std::pair<uint64_t, std::string>> calls;
  for (const auto& [name, n] : count.by_name) calls.emplace_back(n, name);
  std::sort(calls.rbegin(), calls.rend());
  std::string text;
  for (const auto& [n, name] : calls) text += (text.empty() ? "" : ", ") + name + " " + std::to_string(n);
  return text;
}

// ---- Report ----------------------------------------------------------------------------

struct Options {
  bool time = true;
  bool count = true;
  int runs = 5;
};

const char* Verdict(bool holds) { return holds ? "holds" : "MISSED"; }

int BenchMain(const Options& options, const std::string& self) {
  const std::string text = AnsiText();
  const double kib = static_cast<double>(text.size()) / 1024;
  std::printf("door output: %zu bytes of ANSI text, %zu-byte pieces through DoorWrite, to a socket caller\n",
              text.size(), kPiece);
  std::printf("             against %zu-byte writes of the same bytes to the socket\n", kRawBlock);
  bool missed = false;

  if (options.count) {
    const CallCount door = CountOnce(Path::kDoor, text, self);
    const CallCount raw = CountOnce(Path::kRaw, text, self);
    const double door_per_kib = static_cast<double>(door.total) / kib;
    const double raw_per_kib = static_cast<double>(raw.total) / kib;
    std::printf("  system calls (strace)   door %6llu  = %.3f per KiB\n", static_cast<unsigned long long>(door.total),
                door_per_kib);
    std::printf("                          raw  %6llu  = %.3f per KiB\n", static_cast<unsigned long long>(raw.total),
                raw_per_kib);
    std::printf("  door calls: %s\n", Breakdown(door).c_str());
    std::printf("  raw calls:  %s\n", Breakdown(raw).c_str());
    const bool holds = door_per_kib <= kMaxCallsPerKib;
    std::printf("  target: door at most %.0f call per KiB ........ %s (%.3f)\n", kMaxCallsPerKib, Verdict(holds),
                door_per_kib);
    missed |= !holds;
  }

  if (options.time) {
    const Timing timing = TimeBoth(text, options.runs);
    const double share = timing.door_mib_s / timing.raw_mib_s;
    std::printf("  throughput (best of %d)  door %9.2f MiB/s\n", options.runs, timing.door_mib_s);
    std::printf("                          raw  %9.2f MiB/s\n", timing.raw_mib_s);
    const bool holds = share >= kMinShareOfRaw;
    std::printf("  target: door at least %.0f %% of raw ........... %s (%.2f %%)\n", kMinShareOfRaw * 100,
                Verdict(holds), share * 100);
    missed |= !holds;
  }
  return missed ? 1 : 0;
}

Path ParsePath(std::string_view name) {
  if (name == "door") return Path::kDoor;
  if (name == "raw") return Path::kRaw;
  Fail("no path named " + std::string(name));
}

std::string SelfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) FailErrno("readlink /proc/self/exe");
  return std::string(path, static_cast<size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--send") return SenderMain(ParsePath(args[1]), std::atoi(args[2].data()));
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--time") {
      options.count = false;
    } else if (args[i] == "--count") {
      options.time = false;
    } else if (args[i] == "--runs" && i + 1 < args.size() && std::atoi(args[i + 1].data()) > 0) {
      options.runs = std::atoi(args[++i].data());
    } else {
      std::fprintf(stderr, "usage: bench_door_output [--time | --count] [--runs N]\n");
      return 2;
    }
  }
  if (!options.time && !options.count) options.time = options.count = true;
  return BenchMain(options, SelfPath());
}
