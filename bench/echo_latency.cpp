// The delay a caller feels between a key and its echo: a client writes one byte to its
// socket and waits for it to come back, against two echoers, each a forked process that
// sleeps between keys:
//
// - door: InputLine (at most 255 characters) over the host FOSSIL driver on fd:N, which
//   echoes each character it accepts through the door's dual output; Enter after every
//   200 characters starts a new line;
// - minimal: poll() on the socket, read one byte, write it back.
//
// The two take turns key by key, each key after a pause so that the echoer is asleep when
// it comes; only character round trips are timed, not the Enters.
//
//   bench_echo_latency              1000 timed keys each
//   bench_echo_latency --keys N     another number
//
// Exits 1 when a target is missed, 2 when it could not measure.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bench_support.h"
#include "door_visit.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/way_out.h"
#include "term/line_input.h"
#include "term/time_watch.h"

namespace {

constexpr double kMaxMedianRatio = 1.5;
constexpr double kMaxP99Ratio = 3.0;
constexpr int kWarmupKeys = 50;
constexpr int kLineKeys = 200;
constexpr uint8_t kMaxLength = 255;
// Long enough for an echoer to be back in its sleep before the next key comes.
constexpr int64_t kPauseNs = 1'000'000;
// An echo that has not come in this long is not coming.
constexpr int kEchoTimeoutMs = 5000;
constexpr char kEnter = '\r';

void Pause(int64_t ns) {
  const timespec span{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  nanosleep(&span, nullptr);
}

// What an echoer sends back when its socket closes.
struct Report {
  uint8_t ok = 0;
  uint64_t keys = 0;  // characters echoed
  long wakes = 0;     // voluntary context switches over the whole run
  double cpu_s = 0;
  char error[200] = {};
};

long VoluntarySwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw;
}

// ---- The echoers -----------------------------------------------------------------------

// The least a program can do: sleep in poll, one read, one write.
Report MinimalEcho(int fd) {
  Report report;
  const long wakes = VoluntarySwitches();
  const double cpu = bench::CpuSeconds();
  for (;;) {
    struct pollfd pfd = {fd, POLLIN, 0};
    if (poll(&pfd, 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (write(fd, &c, 1) != 1) break;
    if (c != kEnter) ++report.keys;
  }
  report.ok = 1;
  report.wakes = VoluntarySwitches() - wakes;
  report.cpu_s = bench::CpuSeconds() - cpu;
  return report;
}

// Lines until an empty one, as a door reads them; the visit's watch set so that it lasts.
Report DoorEcho(int fd) {
  Report report;
  platform::InstallDoorSignals();
  if (!bench::StartRemoteAnsiCaller(fd)) {
    std::snprintf(report.error, sizeof report.error, "%s", bench::NoDriverAt(fd).c_str());
    return report;
  }
  bench::QuietTimeWatch();
  const long wakes = VoluntarySwitches();
  const double cpu = bench::CpuSeconds();
  try {
    for (std::string line;;) {
      term::InputLine(line, kMaxLength, false, false, false);
      if (line.empty()) break;
      report.keys += line.size();
    }
    door::FossilDeinit();
    report.ok = 1;
  } catch (const platform::ProgramEnd& end) {
    std::snprintf(report.error, sizeof report.error, "the door ended the visit (exit code %d)", end.ExitCode());
  }
  report.wakes = VoluntarySwitches() - wakes;
  report.cpu_s = bench::CpuSeconds() - cpu;
  return report;
}

struct Echoer {
  const char* name = "";
  pid_t pid = -1;
  int socket = -1;  // the client's end
  int report = -1;
  int in_line = 0;  // characters sent since the last Enter
  std::vector<double> round_trips_us;
};

// The child gets the other end of `ends` and closes everything else it inherited from
// the client, so that each echoer sees the end of file when the client closes its socket.
Echoer StartEchoer(const char* name, Report (*echo)(int), const int ends[2], const std::vector<int>& others) {
  Echoer echoer;
  echoer.name = name;
  int report[2];
  if (pipe(report) != 0) bench::FailErrno("pipe");
  std::fflush(stdout);
  echoer.pid = fork();
  if (echoer.pid < 0) bench::FailErrno("fork");
  if (echoer.pid == 0) {
    close(report[0]);
    close(ends[0]);
    for (int fd : others) close(fd);
    const Report result = echo(ends[1]);
    bench::WriteFull(report[1], &result, sizeof result);
    _exit(0);
  }
  close(report[1]);
  close(ends[1]);
  echoer.socket = ends[0];
  echoer.report = report[0];
  return echoer;
}

// ---- The client ------------------------------------------------------------------------

// Waits for one byte from the echoer; false when none came in time.
bool ReceiveByte(int fd, char& byte) {
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, kEchoTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    return n == 1;
  }
}

void StopEchoers(std::vector<Echoer*> echoers) {
  for (Echoer* echoer : echoers) {
    if (echoer->pid > 0) kill(echoer->pid, SIGKILL);
  }
  for (Echoer* echoer : echoers) {
    if (echoer->pid > 0) waitpid(echoer->pid, nullptr, 0);
  }
}

// One key and its echo; the round trip in microseconds. Both echoers get an Enter after
// every line's worth of characters, untimed; only the minimal one sends it back.
double RoundTrip(Echoer& echoer, char key, bool echoes_enter, const std::vector<Echoer*>& all) {
  Pause(kPauseNs);
  const int64_t start = bench::MonotonicNs();
  if (!bench::WriteFull(echoer.socket, &key, 1)) {
    StopEchoers(all);
    bench::FailErrno(std::string("sending to the ") + echoer.name + " echoer");
  }
  char echo = 0;
  if (!ReceiveByte(echoer.socket, echo)) {
    StopEchoers(all);
    bench::Fail(std::string("no echo from the ") + echoer.name + " echoer within " + std::to_string(kEchoTimeoutMs) +
                " ms");
  }
  const int64_t end = bench::MonotonicNs();
  if (echo != key) {
    StopEchoers(all);
    bench::Fail(std::string("the ") + echoer.name + " echoer sent back byte " + std::to_string(echo) + " for " +
         std::to_string(key));
  }
  if (++echoer.in_line == kLineKeys) {
    echoer.in_line = 0;
    if (!bench::WriteFull(echoer.socket, &kEnter, 1) || (echoes_enter && !ReceiveByte(echoer.socket, echo))) {
      StopEchoers(all);
      bench::Fail(std::string("Enter to the ") + echoer.name + " echoer went wrong");
    }
  }
  return static_cast<double>(end - start) / 1e3;
}

struct Figures {
  double median = 0;
  double p99 = 0;
  double max = 0;
};

Figures Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  Figures figures;
  figures.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  figures.p99 = values[std::min(n - 1, (n * 99 + 99) / 100 - 1)];
  figures.max = values.back();
  return figures;
}

Report FinishEchoer(Echoer& echoer, bool reads_lines, const std::vector<Echoer*>& all) {
  // A pending line, then an empty one, ends the door's loop; closing ends the minimal one.
  if (reads_lines) {
    std::string end(echoer.in_line > 0 ? 2 : 1, kEnter);
    bench::WriteFull(echoer.socket, end.data(), end.size());
  }
  shutdown(echoer.socket, SHUT_WR);
  Report report;
  const bool reported = bench::ReadFull(echoer.report, &report, sizeof report, bench::MonotonicNs() + 10'000'000'000);
  int status = 0;
  waitpid(echoer.pid, &status, 0);
  echoer.pid = -1;
  close(echoer.report);
  close(echoer.socket);
  if (!reported) {
    StopEchoers(all);
    bench::Fail(std::string("no report from the ") + echoer.name + " echoer");
  }
  return report;
}

const char* Verdict(bool holds) { return holds ? "holds" : "MISSED"; }

int BenchMain(int keys) {
  int door_ends[2], minimal_ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, door_ends) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, minimal_ends) != 0) {
    bench::FailErrno("socketpair");
  }
  Echoer minimal = StartEchoer("minimal", MinimalEcho, minimal_ends, {door_ends[0], door_ends[1]});
  Echoer door = StartEchoer("door", DoorEcho, door_ends, {minimal.socket, minimal.report});
  const std::vector<Echoer*> all = {&minimal, &door};

  std::printf("echo latency: one key to a socket and its echo back, %d keys each, the echoers taking turns\n", keys);
  std::printf("              door: InputLine over the FOSSIL driver (fd:N); minimal: poll, read, write\n");
  for (int i = 0; i < kWarmupKeys + keys; ++i) {
    const char key = static_cast<char>('a' + i % 26);
    const double minimal_us = RoundTrip(minimal, key, true, all);
    const double door_us = RoundTrip(door, key, false, all);
    if (i >= kWarmupKeys) {
      minimal.round_trips_us.push_back(minimal_us);
      door.round_trips_us.push_back(door_us);
    }
  }
  const Report minimal_report = FinishEchoer(minimal, false, all);
  const Report door_report = FinishEchoer(door, true, all);
  for (const auto* report : {&minimal_report, &door_report}) {
    if (!report->ok) {
      bench::Fail(report == &door_report ? std::string("door: ") + report->error : "the minimal echoer failed");
    }
  }
  const uint64_t sent = static_cast<uint64_t>(kWarmupKeys + keys);
  if (door_report.keys != sent) {
    bench::Fail("the door's lines held " + std::to_string(door_report.keys) + " characters of " + std::to_string(sent));
  }

  const Figures m = Summarise(minimal.round_trips_us);
  const Figures d = Summarise(door.round_trips_us);
  std::printf("  round trip (us)    median      p99      max   sleeps per key   CPU per key (us)\n");
  for (const auto& [name, f, report] : {std::tuple{"minimal", m, minimal_report}, std::tuple{"door", d, door_report}}) {
    std::printf("  %-15s %9.1f %8.1f %8.1f   %14.2f   %16.2f\n", name, f.median, f.p99, f.max,
                static_cast<double>(report.wakes) / static_cast<double>(sent),
                report.cpu_s * 1e6 / static_cast<double>(sent));
  }
  const double median_ratio = d.median / m.median;
  const double p99_ratio = d.p99 / m.p99;
  const bool median_holds = median_ratio <= kMaxMedianRatio;
  const bool p99_holds = p99_ratio <= kMaxP99Ratio;
  std::printf("  target: door median at most %.1f x minimal ...... %s (%.2f x)\n", kMaxMedianRatio,
              Verdict(median_holds), median_ratio);
  std::printf("  target: door p99 at most %.1f x minimal ......... %s (%.2f x)\n", kMaxP99Ratio, Verdict(p99_holds),
              p99_ratio);
  return median_holds && p99_holds ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  int keys = 1000;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--keys" && i + 1 < args.size() && std::atoi(args[i + 1].data()) > 0) {
      keys = std::atoi(args[++i].data());
    } else {
      std::fprintf(stderr, "usage: bench_echo_latency [--keys N]\n");
      return 2;
    }
  }
  return BenchMain(keys);
}
