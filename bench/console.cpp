// The sysop's console of a headless door, on the path a sysop takes: the real door with its
// caller on a socket, the real console command on a pty as the sysop's terminal.
//
// - attach: from starting `brindlecourt-console N` until the door's screen (its status line,
//   drawn last) has reached the terminal; target 50 ms (median), the slowest shown too;
// - key: a key typed in chat until its echo reaches the caller, on the console against the
//   same key on a door started in the pty itself; target at most 2 times (median);
// - idle: voluntary context switches of the door in 10 s of waiting with no console
//   attached, before any attach and after one came and went; target at most 1 (a minute
//   may turn in the wait).
//
//   bench_console                  everything
//   bench_console --seconds N      another length of the idle waits
//
// Exits 1 when a target is missed, 2 when it could not measure.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utmp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

constexpr int kAttaches = 21;
constexpr int kKeys = 200;
constexpr int kKeysPerLine = 40;
constexpr double kAttachMs = 50;
constexpr double kKeyRatio = 2.0;
constexpr long kIdleWakes = 1;
constexpr int64_t kPauseNs = 2'000'000;

const char* const kBbs =
    "log-template \"RA*N.LOG\" in-ra\ncom-port 1\n"
    "caller name \"Jonas Reed\" city \"Harrow\" baud 9600 ansi time-left 45 security 100\n"
    "online line 2 name \"Jonas Reed\" baud 9600 status 3\n";

struct Paths {
  std::string door, console, bbsfiles, dir;
};
Paths paths;

void Pause(int64_t ns) {
  const timespec span{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  nanosleep(&span, nullptr);
}

// Whatever the fd has now, appended; false at its end.
bool Drain(int fd, std::string& into) {
  char buffer[16384];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
}

// Reads the first fd until `text` has come on it, keeping the second (a terminal) drained so
// that its writer never waits; false after a few seconds.
bool Await(int fd, std::string& seen, const std::string& text, int other = -1, size_t from = 0) {
  const int64_t deadline = bench::MonotonicNs() + 5'000'000'000;
  std::string discarded;
  while (seen.find(text, from) == std::string::npos) {
    pollfd p[2] = {{fd, POLLIN, 0}, {other, POLLIN, 0}};
    int left = static_cast<int>((deadline - bench::MonotonicNs()) / 1'000'000);
    if (left <= 0 || poll(p, other >= 0 ? 2 : 1, left) <= 0) return false;
    if (p[0].revents && !Drain(fd, seen)) return seen.find(text, from) != std::string::npos;
    if (other >= 0 && p[1].revents) {
      Drain(other, discarded);
      discarded.clear();
    }
  }
  return true;
}

struct Door {
  pid_t pid = -1;
  int link = -1;
  int terminal = -1;  // the pty master when the door runs in one
};

// The door at the list, its caller on a socketpair; in a pty of its own or headless.
Door StartDoor(bool in_terminal) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) bench::FailErrno("socketpair");
  Door d;
  int master = -1;
  winsize size{25, 80, 0, 0};
  d.pid = in_terminal ? forkpty(&master, nullptr, nullptr, &size) : fork();
  if (d.pid < 0) bench::FailErrno("fork");
  if (d.pid == 0) {
    dup2(pair[1], 3);
    if (chdir((paths.dir + "/line").c_str()) != 0) _exit(126);
    setenv("RA", (paths.dir + "/ra").c_str(), 1);
    setenv("FOSSIL_COM1", "fd:3", 1);
    setenv("TERM", "xterm", 1);
    setenv("BRINDLECOURT_CONSOLE_DIR", (paths.dir + "/console").c_str(), 1);
    if (!in_terminal) {
      freopen("/dev/null", "r", stdin);
      freopen("/dev/null", "w", stdout);
    }
    freopen("/dev/null", "w", stderr);
    execl(paths.door.c_str(), paths.door.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pair[1]);
  d.link = pair[0];
  fcntl(d.link, F_SETFL, O_NONBLOCK);
  if (master >= 0) {
    fcntl(master, F_SETFL, O_NONBLOCK);
    d.terminal = master;
  }
  std::string seen;
  if (!Await(d.link, seen, "Relist users online", d.terminal)) bench::Fail("the door did not reach its list");
  if (!in_terminal) {
    struct stat found {};
    for (int i = 0; i < 200 && stat((paths.dir + "/console/line2.sock").c_str(), &found) != 0; ++i) Pause(10'000'000);
  }
  return d;
}

void Finish(Door& d) {
  kill(d.pid, SIGTERM);
  waitpid(d.pid, nullptr, 0);
  close(d.link);
  if (d.terminal >= 0) close(d.terminal);
}

struct Console {
  pid_t pid = -1;
  int terminal = -1;
};

Console StartConsole() {
  Console c;
  winsize size{25, 80, 0, 0};
  c.pid = forkpty(&c.terminal, nullptr, nullptr, &size);
  if (c.pid < 0) bench::FailErrno("forkpty");
  if (c.pid == 0) {
    setenv("TERM", "xterm", 1);
    setenv("BRINDLECOURT_CONSOLE_DIR", (paths.dir + "/console").c_str(), 1);
    execl(paths.console.c_str(), paths.console.c_str(), "2", static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(c.terminal, F_SETFL, O_NONBLOCK);
  return c;
}

void Detach(Console& c) {
  const char detach = 0x1D;
  if (!bench::WriteFull(c.terminal, &detach, 1)) bench::Fail("console write");
  std::string seen;
  if (!Await(c.terminal, seen, "Detached from line 2")) bench::Fail("the console did not detach");
  waitpid(c.pid, nullptr, 0);
  close(c.terminal);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Attach after attach to one door: the time until its status line is on the terminal.
std::vector<double> AttachTimes(Door& door) {
  std::vector<double> times;
  for (int i = 0; i < kAttaches; ++i) {
    const int64_t start = bench::MonotonicNs();
    Console c = StartConsole();
    std::string seen;
    if (!Await(c.terminal, seen, "Timeleft: 4")) bench::Fail("the console showed no status line: " + seen.substr(0, 200));
    times.push_back((bench::MonotonicNs() - start) / 1e6);
    Detach(c);
    std::string ignored;
    Drain(door.link, ignored);
  }
  return times;
}

// Keys typed in chat on `terminal`, each timed until its echo reaches the caller.
std::vector<double> KeyTimes(Door& door, int terminal) {
  std::string seen;
  if (!bench::WriteFull(terminal, "\x1b" "c", 2)) bench::Fail("terminal write");
  // The chat's screen: an escape sequence first, then the rest of it.
  if (!Await(door.link, seen, "\x1b[", terminal)) bench::Fail("chat did not start");
  Pause(200'000'000);
  std::string discarded;
  Drain(door.link, discarded);
  Drain(terminal, discarded);
  std::vector<double> times;
  for (int i = 0; i < kKeys; ++i) {
    if (i > 0 && i % kKeysPerLine == 0) {
      if (!bench::WriteFull(terminal, "\r", 1)) bench::Fail("terminal write");
      Pause(20'000'000);
      Drain(door.link, discarded);
      Drain(terminal, discarded);
    }
    const char key = static_cast<char>('a' + i % 26);
    seen.clear();
    Pause(kPauseNs);
    const int64_t start = bench::MonotonicNs();
    if (!bench::WriteFull(terminal, &key, 1)) bench::Fail("terminal write");
    if (!Await(door.link, seen, std::string(1, key), terminal)) bench::Fail("no echo of a key");
    times.push_back((bench::MonotonicNs() - start) / 1e3);
  }
  if (!bench::WriteFull(terminal, "\x1b", 1)) bench::Fail("terminal write");
  Pause(100'000'000);
  Drain(door.link, discarded);
  Drain(terminal, discarded);
  return times;
}

long VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

long IdleWakes(pid_t pid, int seconds) {
  Pause(200'000'000);
  long before = VoluntarySwitches(pid);
  Pause(static_cast<int64_t>(seconds) * 1'000'000'000);
  long after = VoluntarySwitches(pid);
  if (before < 0 || after < 0) bench::Fail("no /proc status of the door");
  return after - before;
}

void LayOut() {
  std::ofstream(paths.dir + "/bbs.txt") << kBbs;
  std::string command = paths.bbsfiles + " lay " + paths.dir + "/bbs.txt --ra " + paths.dir + "/ra --line " +
                        paths.dir + "/line >/dev/null";
  if (std::system(command.c_str()) != 0) bench::Fail("could not lay out the BBS");
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[2]));
  char* resolved = realpath(argv[0], nullptr);
  if (!resolved) bench::FailErrno("realpath");
  std::string build = resolved;
  free(resolved);
  build = build.substr(0, build.rfind('/') + 1);
  paths.door = build + "brindlecourt";
  paths.console = build + "brindlecourt-console";
  paths.bbsfiles = build + "bbsfiles";
  char dir_template[] = "/tmp/brindlecourt-bench-XXXXXX";
  if (!mkdtemp(dir_template)) bench::FailErrno("mkdtemp");
  paths.dir = dir_template;
  LayOut();
  signal(SIGPIPE, SIG_IGN);

  Door headless = StartDoor(false);
  const long idle_before = IdleWakes(headless.pid, seconds);
  std::vector<double> attach = AttachTimes(headless);
  const long idle_after = IdleWakes(headless.pid, seconds);
  Console console = StartConsole();
  std::string seen;
  if (!Await(console.terminal, seen, "Timeleft: 4")) bench::Fail("the console did not attach");
  std::vector<double> console_keys = KeyTimes(headless, console.terminal);
  Detach(console);
  Finish(headless);

  Door in_terminal = StartDoor(true);
  std::vector<double> terminal_keys = KeyTimes(in_terminal, in_terminal.terminal);
  Finish(in_terminal);
  std::system(("rm -rf " + paths.dir).c_str());

  const double attach_ms = Median(attach), slowest = *std::max_element(attach.begin(), attach.end());
  const double console_us = Median(console_keys), terminal_us = Median(terminal_keys);
  const double ratio = console_us / terminal_us;
  const bool attach_holds = attach_ms <= kAttachMs;
  const bool key_holds = ratio <= kKeyRatio;
  const bool idle_holds = idle_before <= kIdleWakes && idle_after <= kIdleWakes;
  std::printf("console of a headless door (real binaries, a pty as the sysop's terminal)\n");
  std::printf("  attach to screen shown, median of %d   %8.2f ms (slowest %.2f ms)\n", kAttaches, attach_ms, slowest);
  std::printf("  target: at most %.0f ms ............... %s\n", kAttachMs, attach_holds ? "holds" : "MISSED");
  std::printf("  chat key to caller's echo, median of %d: console %8.1f us, door in the terminal %8.1f us\n", kKeys,
              console_us, terminal_us);
  std::printf("  target: at most %.0f times ............. %s (%.2f)\n", kKeyRatio, key_holds ? "holds" : "MISSED", ratio);
  std::printf("  wake-ups in %d s with no console: before any attach %ld, after %d came and went %ld\n", seconds,
              idle_before, kAttaches, idle_after);
  std::printf("  target: at most %ld .................... %s\n", kIdleWakes, idle_holds ? "holds" : "MISSED");
  return attach_holds && key_holds && idle_holds ? 0 : 1;
}
