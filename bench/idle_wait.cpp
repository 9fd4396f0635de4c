// What a door costs the machine while nobody types: CPU time and wake-ups of a door process
// that waits for a key for 10 seconds, through DoorGetKey and through a chat-style loop that
// polls CheckTime itself. Each variant runs in a process of its own (they run side by side);
// it measures only its wait, getrusage and /proc/self/status around it, and reports to this
// process, which plays the caller (and the sysop at a pty keyboard) and ends each wait.
//
//   bench_idle_wait                 every variant
//   bench_idle_wait --only NAME     one variant (remote-getkey, remote-checktime,
//                                   remote-keyboard-getkey, local-getkey, local-checktime)
//   bench_idle_wait --seconds N     the length of each wait (10)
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
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "door_visit.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "platform/clock.h"
#include "platform/host_keyboard.h"
#include "platform/local_console.h"
#include "platform/signals.h"
#include "platform/way_out.h"
#include "term/key_input.h"
#include "term/time_watch.h"

namespace {

constexpr double kMaxCpuSeconds = 0.01;
constexpr long kMaxWakes = 20;
// A wait that has not ended this long after it should have is stuck (the idle sleep ends
// at the next minute at the latest).
constexpr int kOverrunMs = 75'000;
constexpr uint8_t kCallersKey = 'c';
constexpr uint8_t kSysopsKey = 's';

void SleepUntil(int64_t ns) {
  const timespec at{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// ---- Variants --------------------------------------------------------------------------

enum class Loop { kGetKey, kCheckTime };
// What ends the wait: a byte from the caller, a key on the sysop's pty, or a timer at the
// loop's deadline (a local session with no keyboard has nothing else).
enum class Ender { kCaller, kSysop, kTimer };

struct Variant {
  const char* name;
  const char* description;
  bool remote;
  bool pty_keyboard;
  Loop loop;
  Ender ender;
};

constexpr Variant kVariants[] = {
    {"remote-getkey", "remote caller, no keyboard, DoorGetKey; ended by the caller's byte", true, false,
     Loop::kGetKey, Ender::kCaller},
    {"remote-checktime", "remote caller, no keyboard, CheckTime loop; ended by the caller's byte", true, false,
     Loop::kCheckTime, Ender::kCaller},
    {"remote-keyboard-getkey", "remote caller, host keyboard on a pty, DoorGetKey; ended by the sysop's key",
     true, true, Loop::kGetKey, Ender::kSysop},
    {"local-getkey", "local session, host keyboard on a pty, DoorGetKey; ended by the sysop's key", false, true,
     Loop::kGetKey, Ender::kSysop},
    {"local-checktime", "local session, no keyboard, CheckTime loop; ended at its deadline by a timer", false,
     false, Loop::kCheckTime, Ender::kTimer},
};

// What a door process sends back when its wait is over.
struct Report {
  uint8_t measured = 0;
  double cpu_s = 0;
  long wakes = 0;
  double wall_s = 0;
  char error[200] = {};
};

// ---- The door process ------------------------------------------------------------------

long VoluntarySwitches() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("voluntary_ctxt_switches:")) return std::atol(line.c_str() + line.find(':') + 1);
  }
  return -1;
}

void NoSignalAction(int) {}

// A timer that raises SIGALRM at `deadline_ns` of CLOCK_MONOTONIC, so never before it.
bool ArmTimer(int64_t deadline_ns) {
  struct sigaction action {};
  action.sa_handler = NoSignalAction;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGALRM, &action, nullptr) != 0) return false;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return false;
  itimerspec at{};
  at.it_value = {static_cast<time_t>(deadline_ns / 1'000'000'000), static_cast<long>(deadline_ns % 1'000'000'000)};
  return timer_settime(timer, TIMER_ABSTIME, &at, nullptr) == 0;
}

// Runs in the forked door process; `ready` gets one byte when the wait begins, the Report
// when it is over.
Report DoorWait(const Variant& variant, int link_fd, int seconds, int ready) {
  Report report;
  auto fail = [&report](const std::string& what) {
    std::snprintf(report.error, sizeof report.error, "%s", what.c_str());
    return report;
  };
  platform::InstallDoorSignals();
  platform::HostKeyboard keyboard;
  if (variant.pty_keyboard) {
    keyboard.Start();
    if (keyboard.WaitDescriptor() < 0) return fail("the host keyboard did not take the pty");
    platform::UseKeyboard(&keyboard);
  }
  door::Session.RemoteActive = false;
  if (variant.remote && !bench::StartRemoteAnsiCaller(link_fd)) return fail(bench::NoDriverAt(link_fd));
  bench::QuietTimeWatch();

  const int64_t start = bench::MonotonicNs();
  const int64_t deadline = start + static_cast<int64_t>(seconds) * 1'000'000'000;
  if (variant.ender == Ender::kTimer && !ArmTimer(deadline)) return fail(std::string("timer: ") + std::strerror(errno));
  if (!bench::WriteFull(ready, "r", 1)) return fail("cannot tell the caller the wait begins");
  // The CPU figure is taken inside the switch count, so that reading the count (a file)
  // is not charged to the wait; getrusage itself never sleeps.
  const long wakes_before = VoluntarySwitches();
  const double cpu_before = bench::CpuSeconds();

  uint8_t key = term::kNoKey;
  if (variant.loop == Loop::kGetKey) {
    key = term::DoorGetKey();
  } else {
    // A byte ends the loop as it comes; the deadline is the end only for the timer variant,
    // the others have it as a bound should their byte be lost.
    const int64_t bound = variant.ender == Ender::kTimer ? deadline : deadline + 5'000'000'000;
    bool waiting = false;
    while (!(waiting = term::CheckTime()) && bench::MonotonicNs() < bound) {
    }
    if (waiting) key = term::DoorReadKey();
  }

  const double cpu_after = bench::CpuSeconds();
  const long wakes_after = VoluntarySwitches();
  const int64_t end = bench::MonotonicNs();
  if (variant.remote) door::FossilDeinit();

  const uint8_t expected = variant.ender == Ender::kCaller ? kCallersKey
                           : variant.ender == Ender::kSysop ? kSysopsKey
                                                            : term::kNoKey;
  if (key != expected) {
    return fail("the wait ended with key " + std::to_string(key) + ", not " + std::to_string(expected));
  }
  if (wakes_before < 0 || wakes_after < 0) return fail("no voluntary_ctxt_switches in /proc/self/status");
  report.measured = 1;
  report.cpu_s = cpu_after - cpu_before;
  report.wakes = wakes_after - wakes_before;
  report.wall_s = static_cast<double>(end - start) / 1e9;
  return report;
}

// ---- The caller's side -----------------------------------------------------------------

struct Door {
  const Variant* variant = nullptr;
  pid_t pid = -1;
  int report = -1;     // the door's ready byte, then its Report
  int caller = -1;     // the caller's end of the link
  int pty_master = -1;
  int64_t ready_ns = 0;
};

int OpenPty(int& slave) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) bench::FailErrno("pty");
  const char* name = ptsname(master);
  if (name == nullptr) bench::FailErrno("ptsname");
  slave = open(name, O_RDWR | O_NOCTTY);
  if (slave < 0) bench::FailErrno(std::string("open ") + name);
  return master;
}

Door StartDoor(const Variant& variant, int seconds) {
  Door door;
  door.variant = &variant;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) bench::FailErrno("pipe2");
  int link[2] = {-1, -1};
  if (variant.remote && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) bench::FailErrno("socketpair");
  int slave = -1;
  if (variant.pty_keyboard) door.pty_master = OpenPty(slave);
  std::fflush(stdout);
  door.pid = fork();
  if (door.pid < 0) bench::FailErrno("fork");
  if (door.pid == 0) {
    close(report[0]);
    if (link[0] >= 0) close(link[0]);
    if (door.pty_master >= 0) close(door.pty_master);
    // The pty is the sysop's terminal; otherwise standard input is nothing to watch.
    const int input = slave >= 0 ? slave : open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0) _exit(3);
    close(input);
    Report result;
    try {
      result = DoorWait(variant, link[1], seconds, report[1]);
    } catch (const platform::ProgramEnd& end) {
      std::snprintf(result.error, sizeof result.error, "the door ended the visit (exit code %d)", end.ExitCode());
    }
    bench::WriteFull(report[1], &result, sizeof result);
    _exit(0);
  }
  close(report[1]);
  if (link[1] >= 0) close(link[1]);
  if (slave >= 0) close(slave);
  door.report = report[0];
  door.caller = link[0];
  return door;
}

void StopDoors(std::vector<Door>& doors) {
  for (Door& door : doors) {
    if (door.pid > 0) {
      kill(door.pid, SIGKILL);
      waitpid(door.pid, nullptr, 0);
      door.pid = -1;
    }
  }
}

const char* Verdict(bool holds) { return holds ? "holds" : "MISSED"; }

int BenchMain(const std::vector<const Variant*>& variants, int seconds) {
  std::printf("idle wait: a door waiting %d s for a key, each variant in a process of its own, side by side\n",
              seconds);
  std::printf("  targets: under %.2f s of CPU time and at most %ld wakes (voluntary context switches)\n",
              kMaxCpuSeconds, kMaxWakes);
  std::vector<Door> doors;
  for (const Variant* variant : variants) doors.push_back(StartDoor(*variant, seconds));
  const int64_t start_bound = bench::MonotonicNs() + 10'000'000'000;
  for (Door& door : doors) {
    char ready = 0;
    if (!bench::ReadFull(door.report, &ready, 1, start_bound)) {
      StopDoors(doors);
      bench::Fail(std::string(door.variant->name) + ": the door did not begin its wait");
    }
    if (ready != 'r') {
      // A door that failed before its wait sends its Report in place of the ready byte.
      Report report;
      reinterpret_cast<char*>(&report)[0] = ready;
      bench::ReadFull(door.report, reinterpret_cast<char*>(&report) + 1, sizeof report - 1, start_bound);
      StopDoors(doors);
      bench::Fail(std::string(door.variant->name) + ": " + report.error);
    }
    door.ready_ns = bench::MonotonicNs();
  }
  // Each wait ends `seconds` after it began: the caller sends a byte, or the sysop types.
  for (Door& door : doors) {
    if (door.variant->ender == Ender::kTimer) continue;
    SleepUntil(door.ready_ns + static_cast<int64_t>(seconds) * 1'000'000'000);
    const char key = static_cast<char>(door.variant->ender == Ender::kCaller ? kCallersKey : kSysopsKey);
    const int fd = door.variant->ender == Ender::kCaller ? door.caller : door.pty_master;
    if (!bench::WriteFull(fd, &key, 1)) {
      StopDoors(doors);
      bench::FailErrno(std::string(door.variant->name) + ": sending the key");
    }
  }
  bool missed = false;
  std::vector<std::string> failures;
  for (Door& door : doors) {
    Report report;
    const int64_t bound = door.ready_ns + static_cast<int64_t>(seconds) * 1'000'000'000 + kOverrunMs * 1'000'000LL;
    if (!bench::ReadFull(door.report, &report, sizeof report, bound)) {
      failures.push_back(std::string(door.variant->name) + ": no report from the door (its wait did not end)");
      continue;
    }
    if (!report.measured) {
      failures.push_back(std::string(door.variant->name) + ": " + report.error);
      continue;
    }
    const bool cpu_holds = report.cpu_s < kMaxCpuSeconds;
    const bool wakes_hold = report.wakes <= kMaxWakes;
    std::printf("  %-23s %s\n", door.variant->name, door.variant->description);
    std::printf("  %-23s   waited %.3f s: CPU %.6f s (%s), %ld wakes (%s)\n", "", report.wall_s, report.cpu_s,
                Verdict(cpu_holds), report.wakes, Verdict(wakes_hold));
    missed |= !cpu_holds || !wakes_hold;
  }
  StopDoors(doors);
  for (const Door& door : doors) {
    if (door.caller >= 0) close(door.caller);
    if (door.pty_master >= 0) close(door.pty_master);
    close(door.report);
  }
  if (!failures.empty()) {
    for (const std::string& failure : failures) std::fprintf(stderr, "bench_idle_wait: %s\n", failure.c_str());
    std::fflush(stdout);
    return 2;
  }
  return missed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  std::vector<const Variant*> variants;
  int seconds = 10;
  bool usage = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--seconds" && i + 1 < args.size() && std::atoi(args[i + 1].data()) > 0) {
      seconds = std::atoi(args[++i].data());
    } else if (args[i] == "--only" && i + 1 < args.size()) {
      const std::string_view name = args[++i];
      const auto* found = std::find_if(std::begin(kVariants), std::end(kVariants),
                                       [name](const Variant& v) { return name == v.name; });
      if (found == std::end(kVariants)) usage = true;
      else variants.push_back(found);
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr, "usage: bench_idle_wait [--only VARIANT]... [--seconds N]\n  variants:");
    for (const Variant& v : kVariants) std::fprintf(stderr, " %s", v.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  if (variants.empty()) {
    for (const Variant& v : kVariants) variants.push_back(&v);
  }
  return BenchMain(variants, seconds);
}
