// How fast the sysop's file display reaches a caller on a socket: ShowFile (what Alt+D runs
// once the file name is typed) of 1 MiB of ANSI art, with paging off and a stop key asked
// for after every block, against the same bytes written straight to the socket in 4 KiB
// blocks. A drainer process at the other end reads as fast as it can and checks every byte;
// the clock stops when it has the last one. Throughput is timed without a tracer; system
// calls are counted in separate runs of the sender under strace. No key is ever sent, so the
// display must never sleep in the multitasker's idle poll: every idle the door asks for is
// counted, with the time it took.
//
//   bench_display_file              timing runs, then the counting runs
//   bench_display_file --time       timing runs only
//   bench_display_file --count      counting runs only
//   bench_display_file --runs N     timing runs per path (5)
//
// Exits 1 when a target it measured is missed, 2 when it could not measure.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

#include "ansi/ansi_display.h"
#include "bench_support.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "platform/clock.h"
#include "platform/multitasker.h"
#include "term/paging.h"
#include "term/sysop_functions.h"
#include "term/time_watch.h"

namespace {

constexpr size_t kTotal = 1 << 20;
constexpr size_t kRawBlock = 4096;
constexpr double kMaxCallsPerKib = 1.0;
constexpr double kMinShareOfRaw = 0.25;

// The sender of a counting run writes these around what is counted; strace shows them as
// failed writes, so the trace marks its own boundaries.
constexpr std::string_view kBeginMarker = "bench: phase begins";
constexpr std::string_view kEndMarker = "bench: phase ends";

enum class Path { kDoor, kRaw };

const char* PathName(Path path) { return path == Path::kDoor ? "door" : "raw"; }

// ---- The file --------------------------------------------------------------------------

constexpr std::array<std::string_view, 12> kWords = {"Welcome", "to",    "the",  "board", "files", "sysop",
                                                     "message", "today", "chat", "doors", "news",  "online"};
// Shades, blocks and single and double box lines of code page 437.
constexpr std::array<uint8_t, 16> kArtBytes = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE,
                                               0xC4, 0xCD, 0xB3, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};

std::string Number(uint32_t n) { return std::to_string(n); }

// One element of a drawing: runs of blocks and words in changing colours, with the cursor
// moves, saved positions and clears that ANSI screens are drawn with.
std::string Element(bench::Random& random) {
  const uint32_t kind = random.Below(20);
  if (kind < 4) return "\x1B[" + Number(random.Below(2)) + ";" + Number(30 + random.Below(8)) + ";" +
                       Number(40 + random.Below(8)) + "m";
  if (kind < 5) return "\x1B[" + Number(30 + random.Below(8)) + "m";
  if (kind < 6) return "\x1B[" + Number(1 + random.Below(24)) + ";" + Number(1 + random.Below(70)) + "H";
  if (kind < 7) return "\x1B[" + Number(1 + random.Below(8)) + "ABCD"[random.Below(4)];
  if (kind < 8) return random.Below(2) ? "\x1B[s" : "\x1B[u";
  if (kind < 9) return random.Below(4) ? "\x1B[K\r\n" : "\r\n";
  if (kind < 15) return std::string(1 + random.Below(20), static_cast<char>(kArtBytes[random.Below(kArtBytes.size())]));
  if (kind < 17) return std::string(1 + random.Below(6), ' ');
  return std::string(kWords[random.Below(kWords.size())]) + " ";
}

std::string AnsiArt() {
  bench::Random random(0xD1B54A32D192ED03ull);
  std::string art = "\x1B[0m\x1B[2J";
  while (art.size() < kTotal) art += Element(random);
  art.resize(kTotal);
  return art;
}

// The art as a file of a directory of its own, removed at exit.
std::string art_directory;

void RemoveArt() {
  if (art_directory.empty()) return;
  unlink((art_directory + "/art.ans").c_str());
  rmdir(art_directory.c_str());
}

std::string WriteArtFile(const std::string& art) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string name = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/bench_display_file.XXXXXX";
  if (mkdtemp(name.data()) == nullptr) bench::FailErrno("mkdtemp");
  art_directory = name;
  std::atexit(RemoveArt);
  const std::string file = name + "/art.ans";
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) bench::FailErrno("create " + file);
  if (!bench::WriteFull(fd, art.data(), art.size())) bench::FailErrno("write " + file);
  close(fd);
  return file;
}

std::string ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) bench::Fail("cannot read " + file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- Idle watch ------------------------------------------------------------------------

// Stands in front of the multitasker the door has and counts what the door asks of it; the
// idle itself is still the host's (its poll), timed.
class IdleWatch final : public platform::Multitasker {
 public:
  explicit IdleWatch(platform::Multitasker& behind) : behind_(behind) {}
  void DosRequest(platform::Registers& registers) override { behind_.DosRequest(registers); }
  void ApiRequest(platform::Registers& registers) override { behind_.ApiRequest(registers); }
  void Idle() override {
    ++idles;
    const int64_t start = bench::MonotonicNs();
    behind_.Idle();
    idle_ns += bench::MonotonicNs() - start;
  }

  uint64_t idles = 0;
  int64_t idle_ns = 0;

 private:
  platform::Multitasker& behind_;
};

IdleWatch& Watch() {
  static IdleWatch watch(platform::TheMultitasker());
  return watch;
}

struct IdleCount {
  uint64_t idles = 0;
  int64_t idle_ns = 0;
};

// ---- The two senders -------------------------------------------------------------------

void SendRaw(int fd, std::string_view art) {
  for (size_t done = 0; done < art.size();) {
    const ssize_t n = send(fd, art.data() + done, std::min(kRawBlock, art.size() - done), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) bench::FailErrno("raw send");
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// The door's side of a visit whose caller is on COM1 at the socket, the display as the
// sysop's key starts it (paging off); the driver closes the descriptor at deinit.
IdleCount SendDoor(int fd, const std::string& file) {
  door::Session.RemoteActive = true;
  door::Session.Baud = 9600;
  door::Session.AnsiMode = true;
  door::Session.ComPort = 0;
  door::Session.TimeLeft = 1000;
  setenv("FOSSIL_COM1", ("fd:" + std::to_string(fd)).c_str(), 1);
  if (!door::FossilInit()) bench::Fail("the FOSSIL driver did not answer the init request for fd:" + std::to_string(fd));
  // A fresh minute for the time and inactivity watch, so that neither speaks up.
  const uint8_t minute = platform::TheClock().Time().minute;
  term::LastMinute = minute;
  term::LastActivityMinute = minute;
  term::DisablePaging();
  IdleWatch& watch = Watch();
  const IdleCount before{watch.idles, watch.idle_ns};
  char stop_key = 0;
  term::ShowFile(file, "S", "P", stop_key);
  const IdleCount after{watch.idles, watch.idle_ns};
  if (stop_key != 0) bench::Fail("the display ended with stop key " + std::to_string(stop_key) + " that nobody sent");
  door::FossilFlush();
  door::FossilDeinit();
  return {after.idles - before.idles, after.idle_ns - before.idle_ns};
}

IdleCount Send(Path path, int fd, const std::string& file, std::string_view art) {
  if (path == Path::kDoor) return SendDoor(fd, file);
  SendRaw(fd, art);
  return {};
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

// A child that reads `fd` until it has every byte of `expected` and then the end of the
// stream (or more bytes than expected), checking them on the way. It says 'r' when it is
// reading, then sends its DrainReport. The child closes the sender's end, so that the end
// of the stream comes when the sender closes it.
Drainer StartDrainer(int fd, int sender_end, std::string_view expected) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) bench::FailErrno("pipe2");
  const pid_t pid = fork();
  if (pid < 0) bench::FailErrno("fork");
  if (pid == 0) {
    close(report[0]);
    close(sender_end);
    std::vector<char> buffer(256 * 1024);
    DrainReport result;
    if (!bench::WriteFull(report[1], "r", 1)) _exit(3);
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
      if (result.received == expected.size()) result.done_ns = bench::MonotonicNs();
      if (result.received > expected.size()) break;
    }
    if (result.done_ns == 0) result.done_ns = bench::MonotonicNs();
    if (!bench::WriteFull(report[1], &result, sizeof result)) _exit(3);
    _exit(0);
  }
  close(report[1]);
  char ready = 0;
  if (!bench::ReadFull(report[0], &ready, 1)) bench::Fail("the drainer did not start");
  return {pid, report[0]};
}

DrainReport FinishDrainer(const Drainer& drainer, Path path, size_t expected) {
  DrainReport result;
  const bool reported = bench::ReadFull(drainer.report, &result, sizeof result);
  close(drainer.report);
  int status = 0;
  waitpid(drainer.pid, &status, 0);
  if (!reported) bench::Fail("the drainer of the " + std::string(PathName(path)) + " path gave no report");
  if (result.received != expected || result.first_wrong != UINT64_MAX) {
    std::string what = std::string("the caller of the ") + PathName(path) + " path received " +
                       std::to_string(result.received) + " bytes of " + std::to_string(expected);
    if (result.first_wrong != UINT64_MAX) what += ", the first wrong at offset " + std::to_string(result.first_wrong);
    bench::Fail(what);
  }
  return result;
}

// The sender's end is [0], the drainer's [1].
std::array<int, 2> SocketPair() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) bench::FailErrno("socketpair");
  return {ends[0], ends[1]};
}

// ---- Timing ----------------------------------------------------------------------------

struct Run {
  double seconds = 0;
  IdleCount idle;
};

// Seconds from the sender's first step until the drainer holds the last byte.
Run TimeOnce(Path path, const std::string& file, const std::string& art) {
  const auto ends = SocketPair();
  const Drainer drainer = StartDrainer(ends[1], ends[0], art);
  close(ends[1]);
  const int64_t start = bench::MonotonicNs();
  const IdleCount idle = Send(path, ends[0], file, art);
  const DrainReport result = FinishDrainer(drainer, path, art.size());
  return {static_cast<double>(result.done_ns - start) / 1e9, idle};
}

struct Timing {
  double door_mib_s = 0;
  double raw_mib_s = 0;
  double door_worst_s = 0;
  IdleCount idle;  // over all door runs
};

// The paths take turns, so that both see the same machine; the best run of each counts.
Timing TimeBoth(const std::string& file, const std::string& art, int runs) {
  double best_door = 1e9, best_raw = 1e9;
  Timing timing;
  for (int i = 0; i < runs; ++i) {
    best_raw = std::min(best_raw, TimeOnce(Path::kRaw, file, art).seconds);
    const Run door = TimeOnce(Path::kDoor, file, art);
    best_door = std::min(best_door, door.seconds);
    timing.door_worst_s = std::max(timing.door_worst_s, door.seconds);
    timing.idle.idles += door.idle.idles;
    timing.idle.idle_ns += door.idle.idle_ns;
  }
  const double mib = static_cast<double>(art.size()) / (1 << 20);
  timing.door_mib_s = mib / best_door;
  timing.raw_mib_s = mib / best_raw;
  return timing;
}

// ---- Counting --------------------------------------------------------------------------

void Mark(std::string_view marker) {
  // Fails with EBADF on purpose: only the trace is meant to see it.
  [[maybe_unused]] const ssize_t ignored = write(-1, marker.data(), marker.size());
}

// The sender of a counting run, started under strace by CountOnce; its idle count goes to
// `report_fd`.
int SenderMain(Path path, int fd, const std::string& file, int report_fd) {
  const std::string art = ReadFile(file);
  Mark(kBeginMarker);
  const IdleCount idle = Send(path, fd, file, art);
  Mark(kEndMarker);
  if (!bench::WriteFull(report_fd, &idle, sizeof idle)) bench::FailErrno("idle report");
  close(report_fd);
  return 0;
}

struct CallCount {
  uint64_t total = 0;
  std::map<std::string, uint64_t> by_name;
  uint64_t waiting_polls = 0;  // polls with a timeout other than 0
  IdleCount idle;
};

// strace -f -o writes "PID name(args) = result"; a call that blocks while another thread
// runs is split into "<unfinished ...>" and "<... name resumed>", counted once.
CallCount ParseTrace(const std::string& file) {
  std::ifstream in(file);
  if (!in) bench::Fail("cannot read the trace " + file);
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
      // poll([...], nfds, timeout) = result: the timeout ends the arguments.
      const size_t close = call.rfind(") = ");
      const size_t comma = close == std::string_view::npos ? close : call.rfind(", ", close);
      if (comma != std::string_view::npos) {
        const std::string_view timeout = call.substr(comma + 2, close - comma - 2);
        if (timeout != "0" && timeout != "{tv_sec=0, tv_nsec=0}") ++count.waiting_polls;
      }
    }
  }
  if (!inside || !ended) bench::Fail("the trace " + file + " does not hold both phase markers");
  return count;
}

CallCount CountOnce(Path path, const std::string& file, const std::string& art, const std::string& self) {
  const auto ends = SocketPair();
  // The drainer stays outside the trace; the traced sender gets the socket and the report
  // pipe.
  const Drainer drainer = StartDrainer(ends[1], ends[0], art);
  close(ends[1]);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) bench::FailErrno("pipe2");
  fcntl(ends[0], F_SETFD, 0);
  fcntl(report[1], F_SETFD, 0);
  const char* tmpdir = std::getenv("TMPDIR");
  std::string trace_name = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/bench_display_file.trace.XXXXXX";
  char* trace = trace_name.data();
  const int trace_fd = mkstemp(trace);
  if (trace_fd < 0) bench::FailErrno("mkstemp");
  close(trace_fd);
  const pid_t tracer = fork();
  if (tracer < 0) bench::FailErrno("fork");
  if (tracer == 0) {
    // The leak check of a sanitizer build cannot run under a tracer.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (sanitizer ? std::string(sanitizer) + ":" : std::string()).append("detect_leaks=0").c_str(), 1);
    const std::string fd = std::to_string(ends[0]);
    const std::string report_fd = std::to_string(report[1]);
    execlp("strace", "strace", "-f", "-qq", "-e", "signal=none", "-o", trace, self.c_str(), "--send",
           PathName(path), fd.c_str(), file.c_str(), report_fd.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "bench_display_file: cannot run strace (Debian package strace): %s\n", std::strerror(errno));
    _exit(127);
  }
  close(ends[0]);
  close(report[1]);
  IdleCount idle;
  const bool reported = bench::ReadFull(report[0], &idle, sizeof idle);
  close(report[0]);
  int status = 0;
  waitpid(tracer, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !reported) {
    kill(drainer.pid, SIGKILL);
    waitpid(drainer.pid, nullptr, 0);
    unlink(trace);
    bench::Fail(std::string("the traced ") + PathName(path) + " sender failed");
  }
  // A trace without its markers stays behind for a look; the error names it.
  CallCount count = ParseTrace(trace);
  unlink(trace);
  count.idle = idle;
  FinishDrainer(drainer, path, art.size());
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

// The display never waits for a key it was not sent.
bool ReportIdle(const char* where, const IdleCount& idle) {
  const bool holds = idle.idles == 0;
  std::printf("  target: no idle sleep during the display (%s) ... %s (%llu idles, %.3f s in them)\n", where,
              Verdict(holds), static_cast<unsigned long long>(idle.idles), static_cast<double>(idle.idle_ns) / 1e9);
  return holds;
}

int BenchMain(const Options& options, const std::string& self) {
  const std::string art = AnsiArt();
  const std::string file = WriteArtFile(art);
  const double kib = static_cast<double>(art.size()) / 1024;
  std::printf("display file: %zu bytes of ANSI art shown by ShowFile (stop keys \"S\", paging off) to a socket caller\n",
              art.size());
  std::printf("              against %zu-byte writes of the same bytes to the socket\n", kRawBlock);
  bool missed = false;

  if (options.count) {
    const CallCount door = CountOnce(Path::kDoor, file, art, self);
    const CallCount raw = CountOnce(Path::kRaw, file, art, self);
    const double door_per_kib = static_cast<double>(door.total) / kib;
    const double raw_per_kib = static_cast<double>(raw.total) / kib;
    std::printf("  system calls (strace)   door %6llu  = %.3f per KiB\n", static_cast<unsigned long long>(door.total),
                door_per_kib);
    std::printf("                          raw  %6llu  = %.3f per KiB\n", static_cast<unsigned long long>(raw.total),
                raw_per_kib);
    std::printf("  door calls: %s\n", Breakdown(door).c_str());
    std::printf("  door polls that could wait (timeout not 0): %llu\n",
                static_cast<unsigned long long>(door.waiting_polls));
    std::printf("  raw calls:  %s\n", Breakdown(raw).c_str());
    const bool holds = door_per_kib <= kMaxCallsPerKib;
    std::printf("  target: door at most %.0f call per KiB ........ %s (%.3f)\n", kMaxCallsPerKib, Verdict(holds),
                door_per_kib);
    missed |= !holds;
    missed |= !ReportIdle("traced", door.idle);
  }

  if (options.time) {
    ansi::AnsiStart();
    const Timing timing = TimeBoth(file, art, options.runs);
    const double share = timing.door_mib_s / timing.raw_mib_s;
    std::printf("  throughput (best of %d)  door %9.2f MiB/s (slowest run %.1f ms)\n", options.runs, timing.door_mib_s,
                timing.door_worst_s * 1e3);
    std::printf("                          raw  %9.2f MiB/s\n", timing.raw_mib_s);
    const bool holds = share >= kMinShareOfRaw;
    std::printf("  target: door at least %.0f %% of raw ........... %s (%.2f %%)\n", kMinShareOfRaw * 100,
                Verdict(holds), share * 100);
    missed |= !holds;
    missed |= !ReportIdle("timed runs", timing.idle);
  }
  return missed ? 1 : 0;
}

Path ParsePath(std::string_view name) {
  if (name == "door") return Path::kDoor;
  if (name == "raw") return Path::kRaw;
  bench::Fail("no path named " + std::string(name));
}

std::string SelfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) bench::FailErrno("readlink /proc/self/exe");
  return std::string(path, static_cast<size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseMultitasker(&Watch());
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "--send") {
    ansi::AnsiStart();
    return SenderMain(ParsePath(args[1]), std::atoi(args[2].data()), std::string(args[3]), std::atoi(args[4].data()));
  }
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--time") {
      options.count = false;
    } else if (args[i] == "--count") {
      options.time = false;
    } else if (args[i] == "--runs" && i + 1 < args.size() && std::atoi(args[i + 1].data()) > 0) {
      options.runs = std::atoi(args[++i].data());
    } else {
      std::fprintf(stderr, "usage: bench_display_file [--time | --count] [--runs N]\n");
      return 2;
    }
  }
  if (!options.time && !options.count) options.time = options.count = true;
  return BenchMain(options, SelfPath());
}
