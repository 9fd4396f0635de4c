// The sysop's file display as the sysop runs it: the real door with a pty as its terminal
// and the caller on a socketpair; Alt+D and the file name typed at the terminal, 1 MiB of
// ANSI art shown; the caller answers the first More prompt with S (non-stop) and reads as
// fast as it can. Against it, the same bytes written to a socket in 4 KiB blocks.
//
// - Throughput: from the S sent until the caller has the text after the file ("Press any
//   key to Continue"), against the raw writes from the first until the reader has the last
//   byte; the paths take turns, best of the runs each.
// - System calls: a run of its own under strace -f; the door's calls from its opening of
//   the file to its closing it, per KiB of the file.
// - Hot key: a display of 16 MiB, and Alt+X typed at the terminal once the caller has 2 MiB
//   of it: the time until the door has ended (the caller's end of the link closed), and it
//   must have ended before the file's end reached the caller, in every run.
//
//   bench_sysop_display              all three
//   bench_sysop_display --runs N     timing runs per path and hot key runs (9)
//
// Exits 1 when a target is missed, 2 when it could not measure.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ansi_art.h"
#include "bench_support.h"
#include "door_process.h"

namespace {

constexpr size_t kTotal = 1 << 20;
constexpr size_t kHotKeyTotal = 16 << 20;
constexpr size_t kHotKeyAfter = 2 << 20;
constexpr size_t kRawBlock = 4096;
constexpr double kMinShareOfRaw = 0.25;
constexpr double kMaxCallsPerKib = 1.0;
constexpr double kMaxHotKeyMs = 10.0;
const std::string kAfterFile = "Press any key to Continue";

std::string Description() {
  return "log-template \"RA*N.LOG\" in-ra\ncom-port 1\n"
         "caller name \"Ann Caller\" city \"Far\" baud 9600 ansi time-left 60\n"
         "online line 1 name \"Bo Other\" baud 2400 status 0\n"
         "online line 2 name \"Ann Caller\" baud 9600 status 3\n";
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || !bench::WriteFull(fd, bytes.data(), bytes.size())) bench::FailErrno("write " + path);
  close(fd);
}

// The door at its end prompt with the sysop's Alt+D answered by `file` and Enter, and the
// caller at the first More prompt.
bench::DoorProcess StartDisplay(const std::string& build, const std::string& dir, const std::string& file,
                                const std::string& trace = "") {
  bench::DoorOptions options;
  options.terminal = 1;
  options.trace = trace;
  bench::DoorProcess d = bench::StartDoorProcess(build, dir, options);
  if (!bench::ReadUntil(d, "Relist users online")) bench::Fail("the door did not list");
  bench::WriteTo(d.terminal, "\x1b" "d");
  if (!bench::TerminalShows(d, "Enter Filename To Display")) bench::Fail("Alt+D showed no file name field");
  bench::WriteTo(d.terminal, file + "\r");
  if (!bench::ReadUntil(d, "More [Y/s]")) bench::Fail("the display showed no More prompt");
  return d;
}

// Seconds from the S until the caller has the end of the display, and the bytes it got.
double DoorSeconds(const std::string& build, const std::string& dir, size_t& bytes) {
  bench::DoorProcess d = StartDisplay(build, dir, "art.ans");
  const int64_t start = bench::MonotonicNs();
  bench::WriteTo(d.link, "s");
  if (!bench::ReadUntil(d, kAfterFile, 30, &bytes)) bench::Fail("the display did not end");
  const double seconds = static_cast<double>(bench::MonotonicNs() - start) / 1e9;
  bench::StopDoor(d);
  return seconds;
}

// Seconds for `art` in 4 KiB sends from a process of its own until the reader has it all.
double RawSeconds(const std::string& art) {
  int pair[2], go[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || pipe(go) != 0) bench::FailErrno("socketpair");
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) bench::FailErrno("fork");
  if (pid == 0) {
    close(pair[0]);
    char byte;
    if (read(go[0], &byte, 1) != 1) _exit(1);
    for (size_t at = 0; at < art.size(); at += kRawBlock) {
      const size_t n = std::min(kRawBlock, art.size() - at);
      if (send(pair[1], art.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) _exit(1);
    }
    _exit(0);
  }
  close(pair[1]);
  std::vector<char> buffer(1 << 16);
  const int64_t start = bench::MonotonicNs();
  bench::WriteTo(go[1], "g");
  size_t got = 0;
  while (got < art.size()) {
    const ssize_t n = read(pair[0], buffer.data(), buffer.size());
    if (n <= 0) bench::Fail("the raw writer stopped early");
    got += static_cast<size_t>(n);
  }
  const double seconds = static_cast<double>(bench::MonotonicNs() - start) / 1e9;
  waitpid(pid, nullptr, 0);
  close(pair[0]);
  close(go[0]);
  close(go[1]);
  return seconds;
}

long DisplayCalls(const std::string& build, const std::string& dir) {
  const std::string trace = dir + "/trace";
  bench::DoorProcess d = StartDisplay(build, dir, "art.ans", trace);
  bench::WriteTo(d.link, "s");
  if (!bench::ReadUntil(d, kAfterFile, 60)) bench::Fail("the traced display did not end");
  bench::StopDoor(d);
  // With the door's second thread the trace can split a call in two, "<unfinished ...>"
  // and "<... name resumed>": the open's descriptor then comes on the second line.
  std::string close_call, open_pid;
  auto result_of = [](const std::string& line) {
    const size_t equals = line.rfind("= ");
    return equals == std::string::npos ? std::string() : line.substr(equals + 2);
  };
  auto opened = [&](const std::string& fd) {
    if (fd.empty() || fd[0] == '-') return false;
    close_call = "close(" + fd.substr(0, fd.find(' '));
    return true;
  };
  const long calls = bench::CountCalls(
      trace,
      [&](const std::string& line) {
        if (!open_pid.empty()) {
          if (line.starts_with(open_pid) && line.find("<... openat resumed>") != std::string::npos) {
            open_pid.clear();
            return opened(result_of(line));
          }
          return false;
        }
        if (line.find("art.ans\"") == std::string::npos || line.find("openat(") == std::string::npos) return false;
        if (line.find("<unfinished ...>") != std::string::npos) {
          open_pid = line.substr(0, line.find(' ') + 1);
          return false;
        }
        return opened(result_of(line));
      },
      [&](const std::string& line) {
        const size_t at = line.find(close_call);
        return at != std::string::npos &&
               (line.compare(at + close_call.size(), 1, ")") == 0 || line.compare(at + close_call.size(), 1, " ") == 0);
      });
  if (!std::getenv("BENCH_KEEP_TRACE")) unlink(trace.c_str());
  if (calls < 0) bench::Fail("the trace shows no display of art.ans");
  return calls;
}

// Milliseconds from Alt+X typed at the terminal until the door has ended, in the middle of a
// long display; -1 when the display came to its end first.
double HotKeyMs(const std::string& build, const std::string& dir) {
  bench::DoorProcess d = StartDisplay(build, dir, "long.ans");
  bench::WriteTo(d.link, "s");
  const int64_t deadline = bench::MonotonicNs() + 60'000'000'000;
  std::string chunk;
  size_t got = 0;
  while (got < kHotKeyAfter) {
    chunk.clear();
    const ssize_t n = bench::ReadSome(d, chunk, deadline);
    if (n <= 0) bench::Fail("the long display stopped early");
    got += static_cast<size_t>(n);
  }
  const int64_t start = bench::MonotonicNs();
  bench::WriteTo(d.terminal, "\x1b" "x");
  for (;;) {
    chunk.clear();
    const ssize_t n = bench::ReadSome(d, chunk, deadline);
    if (n < 0) bench::Fail("the door did not end after Alt+X");
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  const double ms = static_cast<double>(bench::MonotonicNs() - start) / 1e6;
  bench::StopDoor(d);
  return got < kHotKeyTotal ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 9;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  const std::string build = bench::BuildDirectory(argv[0]);
  signal(SIGPIPE, SIG_IGN);
  const std::string dir = bench::TemporaryDirectory("bench-display");
  bench::LayOutBbs(build, dir, Description());
  const std::string art = bench::AnsiArt(kTotal, 0x9E3779B97F4A7C15ull);
  WriteFileBytes(dir + "/line/art.ans", art);
  WriteFileBytes(dir + "/line/long.ans", bench::AnsiArt(kHotKeyTotal, 0x9E3779B97F4A7C15ull));

  double door_best = 1e9, raw_best = 1e9;
  size_t door_bytes = 0;
  for (int run = 0; run < runs; ++run) {
    door_best = std::min(door_best, DoorSeconds(build, dir, door_bytes));
    raw_best = std::min(raw_best, RawSeconds(art));
  }
  const double door_rate = static_cast<double>(door_bytes) / door_best / (1 << 20);
  const double raw_rate = static_cast<double>(art.size()) / raw_best / (1 << 20);
  const double share = door_rate / raw_rate;
  const long calls = DisplayCalls(build, dir);
  const double per_kib = static_cast<double>(calls) / (static_cast<double>(kTotal) / 1024);

  std::vector<double> hot;
  int ended_first = 0;
  for (int run = 0; run < runs; ++run) {
    const double ms = HotKeyMs(build, dir);
    if (ms < 0) ++ended_first;
    else hot.push_back(ms);
  }
  std::sort(hot.begin(), hot.end());
  if (!std::getenv("BENCH_KEEP_TRACE")) bench::RunCommand("rm -rf " + dir);

  std::printf("sysop's file display through the door: a pty as the sysop's terminal, Alt+D, 1 MiB of ANSI art\n");
  std::printf("  door  %8.1f MiB/s  (%zu bytes after the More prompt, best of %d)\n", door_rate, door_bytes, runs);
  std::printf("  raw   %8.1f MiB/s  (4 KiB sends, best of %d)\n", raw_rate, runs);
  const bool share_holds = share >= kMinShareOfRaw;
  std::printf("  target: at least %.2f of raw ................ %s (%.2f)\n", kMinShareOfRaw,
              share_holds ? "holds" : "MISSED", share);
  const bool calls_hold = per_kib <= kMaxCallsPerKib;
  std::printf("  system calls from the file's open to its close: %ld, %.2f per KiB\n", calls, per_kib);
  std::printf("  target: at most %.0f per KiB .................... %s\n", kMaxCallsPerKib, calls_hold ? "holds" : "MISSED");
  const bool hot_holds = ended_first == 0 && !hot.empty() && hot.back() <= kMaxHotKeyMs;
  std::printf("  Alt+X during a 16 MiB display until the door ended:");
  for (double ms : hot) std::printf(" %.2f", ms);
  std::printf(" ms%s\n", ended_first ? " (and the display reached its end first in some runs)" : "");
  std::printf("  target: every run at most %.0f ms ................ %s (%.2f)\n", kMaxHotKeyMs,
              hot_holds ? "holds" : "MISSED", hot.empty() ? 0.0 : hot.back());
  return share_holds && calls_hold && hot_holds ? 0 : 1;
}
