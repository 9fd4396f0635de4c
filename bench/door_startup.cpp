// A visit's start and its size: the time from starting the door to the first byte its
// caller receives, against starting /bin/true the same way, on a BBS with 255 lines online
// and 255 activity files; and the peak resident memory of a visit (headless, remote caller,
// through the list, a relist and a message).
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

constexpr int kRuns = 41;
constexpr double kStartRatio = 3.0;
constexpr long kPeakKiB = 4 * 1024;

std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) bench::FailErrno("popen");
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0) bench::Fail("command failed: " + command);
  return out;
}

// The BBS: the caller's own record last, so the door reads every record to find its line.
void LayOut(const std::string& bbsfiles, const std::string& dir) {
  std::string description = "log-template \"RA*N.LOG\" in-ra\ncom-port 1\n"
                            "caller name \"Last Caller\" city \"Far\" baud 9600 ansi time-left 60\n";
  for (int line = 1; line <= 254; ++line) {
    description += "online line " + std::to_string(line) + " name \"User Number " + std::to_string(line) +
                   "\" baud 2400 status " + std::to_string(line % 9) + "\n";
    description += "activity " + std::to_string(line) + " \"Doing thing number " + std::to_string(line) + "\"\n";
  }
  description += "online line 255 name \"Last Caller\" baud 9600 status 3\nactivity 255 \"Here\"\n";
  std::ofstream(dir + "/bbs.txt") << description;
  Run(bbsfiles + " lay " + dir + "/bbs.txt --ra " + dir + "/ra --line " + dir + "/line");
}

struct Door {
  pid_t pid = -1;
  int link = -1;
};

Door StartDoor(const std::string& door, const std::string& dir, const char* const* params) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) bench::FailErrno("socketpair");
  Door d;
  d.pid = fork();
  // A pid of -1 must never reach Finish: kill(-1) signals every process we may.
  if (d.pid < 0) bench::FailErrno("fork");
  if (d.pid == 0) {
    dup2(pair[1], 3);
    if (chdir((dir + "/line").c_str()) != 0) _exit(126);
    setenv("RA", (dir + "/ra").c_str(), 1);
    setenv("FOSSIL_COM1", "fd:3", 1);
    setenv("BRINDLECOURT_CONSOLE_DIR", (dir + "/console").c_str(), 1);
    std::vector<const char*> argv = {door.c_str()};
    for (const char* const* p = params; *p; ++p) argv.push_back(*p);
    argv.push_back(nullptr);
    freopen("/dev/null", "r", stdin);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(pair[1]);
  d.link = pair[0];
  return d;
}

// Reads until `text` has come; false when the door ended or a few seconds passed.
bool ReadUntil(int fd, std::string& seen, const std::string& text) {
  const int64_t deadline = bench::MonotonicNs() + 5'000'000'000;
  while (seen.find(text) == std::string::npos) {
    char buffer[8192];
    pollfd p{fd, POLLIN, 0};
    int left = static_cast<int>((deadline - bench::MonotonicNs()) / 1'000'000);
    if (left <= 0 || poll(&p, 1, left) <= 0) return false;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void Finish(Door& d) {
  kill(d.pid, SIGKILL);
  waitpid(d.pid, nullptr, 0);
  close(d.link);
}

int64_t DoorToFirstByte(const std::string& door, const std::string& dir) {
  static const char* const kNone[] = {nullptr};
  const int64_t start = bench::MonotonicNs();
  Door d = StartDoor(door, dir, kNone);
  char byte;
  if (!bench::ReadFull(d.link, &byte, 1, start + 5'000'000'000)) bench::Fail("the door sent nothing");
  const int64_t elapsed = bench::MonotonicNs() - start;
  Finish(d);
  return elapsed;
}

int64_t TrueToExit() {
  const int64_t start = bench::MonotonicNs();
  pid_t pid = fork();
  if (pid < 0) bench::FailErrno("fork");
  if (pid == 0) {
    execl("/bin/true", "/bin/true", static_cast<char*>(nullptr));
    _exit(127);
  }
  waitpid(pid, nullptr, 0);
  return bench::MonotonicNs() - start;
}

int64_t Median(std::vector<int64_t> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

long VisitPeak(const std::string& door, const std::string& dir) {
  static const char* const kMsg[] = {"/MSG", nullptr};
  Door d = StartDoor(door, dir, kMsg);
  std::string seen;
  auto step = [&](const std::string& keys, const std::string& until) {
    seen.clear();
    if (!keys.empty() && !bench::WriteFull(d.link, keys.data(), keys.size())) bench::Fail("caller write");
    if (!ReadUntil(d.link, seen, until)) bench::Fail("the visit did not reach: " + until);
  };
  // 255 users: 21 pages of twelve and a last one of three; Enter goes on at each prompt.
  auto list = [&](const std::string& first_key) {
    step(first_key, "] - Continue list");
    for (int page = 1; page < 21; ++page) step("\r", "] - Continue list");
    step("\r", "Relist users online");
  };
  list("");
  list("r");
  step("m", "Line to send message to:");
  step("7\r", "\"");
  list("Hello there\r");  // the message sent, the door lists again
  long peak = PeakKiB(d.pid);
  Finish(d);
  return peak;
}

}  // namespace

int main(int, char** argv) {
  // The door runs in its line's directory: the programs are found from an absolute path.
  char* resolved = realpath(argv[0], nullptr);
  if (!resolved) bench::FailErrno("realpath");
  std::string here = resolved;
  free(resolved);
  std::string build = here.substr(0, here.rfind('/') + 1);
  std::string door = build + "brindlecourt", bbsfiles = build + "bbsfiles";
  char dir_template[] = "/tmp/brindlecourt-bench-XXXXXX";
  if (!mkdtemp(dir_template)) bench::FailErrno("mkdtemp");
  std::string dir = dir_template;
  LayOut(bbsfiles, dir);
  signal(SIGPIPE, SIG_IGN);

  std::vector<int64_t> door_times, true_times;
  for (int i = 0; i < kRuns; ++i) {
    door_times.push_back(DoorToFirstByte(door, dir));
    true_times.push_back(TrueToExit());
  }
  const double door_ms = Median(door_times) / 1e6, true_ms = Median(true_times) / 1e6;
  const double ratio = door_ms / true_ms;
  const long peak = VisitPeak(door, dir);
  Run("rm -rf " + dir);

  std::printf("door start-up: 255 records of USERON.BBS (the caller's last) and 255 activity files\n");
  std::printf("  start to first byte (median of %d)  door %8.3f ms\n", kRuns, door_ms);
  std::printf("  start to exit of /bin/true          true %8.3f ms\n", true_ms);
  bool start_holds = ratio <= kStartRatio;
  std::printf("  target: at most %.0f times /bin/true .... %s (%.2f)\n", kStartRatio, start_holds ? "holds" : "MISSED", ratio);
  bool peak_holds = peak > 0 && peak <= kPeakKiB;
  std::printf("  peak resident memory of a visit      %ld KiB\n", peak);
  std::printf("  target: at most 4 MiB ................. %s\n", peak_holds ? "holds" : "MISSED");
  return start_holds && peak_holds ? 0 : 1;
}
