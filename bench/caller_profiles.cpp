// What the caller's terminal profile costs: 1 MiB of list rows through DoorWrite and a
// 1 MiB ANSI art file through the sysop's file display, to a socket caller whose driver
// setting ends in utf8, against the same with the default (bbs) in the same run; and the
// start-up of a caller whose terminal is asked (auto) and answers.
//
//   bench_caller_profiles              timing runs, then the counting runs
//   bench_caller_profiles --time       timing runs only
//   bench_caller_profiles --count      counting runs only
//   bench_caller_profiles --runs N     timing runs per profile and workload (15)
//
// Exits 1 when a target it measured is missed, 2 when it could not measure.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ansi/ansi_display.h"
#include "ansi_art.h"
#include "bench_support.h"
#include "term/caller_terminal.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "door_against_raw.h"
#include "door_visit.h"
#include "term/dual_output.h"
#include "term/paging.h"
#include "sysop/sysop_functions.h"

namespace {

constexpr size_t kTotal = 1 << 20;
constexpr size_t kPiece = 80;
constexpr double kMinShareOfBbs = 0.8;
constexpr int kProbeRuns = 21;

enum class Workload { kList, kFile };
const char* WorkloadName(Workload w) { return w == Workload::kList ? "list" : "file"; }

// ---- The inputs ------------------------------------------------------------------------

// Rows as the list draws them: a name and a status in their colours, a line number, and
// after every twelve a rule of 80 double lines, which leaves the cursor past column 80.
std::string ListText() {
  bench::Random random(0x5EEDF00Dull);
  const char* statuses[] = {"Browsing (In a menu)", "Reading/Posting Messages", "Uploading/Downloading",
                            "In a door/extranal Utility", "Chatting with Sysop"};
  std::string text;
  for (int row = 0; text.size() < kTotal; ++row) {
    if (row % 12 == 11) {
      text += "\x1b[1;34;40m" + std::string(80, '\xCD');
      continue;
    }
    std::string name = "Caller \x84\x94\x81 " + std::to_string(random.Below(100000));
    std::string status = statuses[random.Below(5)];
    name.resize(27, ' ');
    status.resize(49, ' ');
    text += "\x1b[1;33;40m" + name + "\x1b[0;36;40m" + status + "\x1b[1;37;40m" + std::to_string(random.Below(255)) +
            "\r\n";
  }
  text.resize(kTotal);
  return text;
}

std::string art_file;

void RemoveArt() {
  if (art_file.empty()) return;
  unlink(art_file.c_str());
  rmdir(art_file.substr(0, art_file.rfind('/')).c_str());
}

const std::string& ArtFile() {
  if (!art_file.empty()) return art_file;
  const char* tmpdir = std::getenv("TMPDIR");
  std::string dir = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/bench_caller_profiles.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) bench::FailErrno("mkdtemp");
  art_file = dir + "/art.ans";
  std::atexit(RemoveArt);
  const std::string art = bench::AnsiArt(kTotal, 0xA27C0FFEEull);
  const int fd = open(art_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || !bench::WriteFull(fd, art.data(), art.size())) bench::FailErrno("write " + art_file);
  close(fd);
  return art_file;
}

// ---- The door --------------------------------------------------------------------------

// A remote ANSI caller on COM1 at `fd`, the setting ending in `words`, its terminal set up
// as the door's start does it.
void StartCaller(int fd, const std::string& words) {
  door::Session.RemoteActive = true;
  door::Session.Baud = 9600;
  door::Session.AnsiMode = true;
  door::Session.AvatarMode = false;
  door::Session.ComPort = 0;
  setenv("FOSSIL_COM1", ("fd:" + std::to_string(fd) + words).c_str(), 1);
  if (!door::FossilInit()) bench::Fail(bench::NoDriverAt(fd));
  bench::QuietTimeWatch();
  term::SetUpCallerTerminal();
}

void SendDoor(const std::string& words, Workload workload, int fd) {
  StartCaller(fd, words);
  if (workload == Workload::kList) {
    static const std::string text = ListText();
    for (size_t done = 0; done < text.size(); done += kPiece) term::DoorWrite(std::string_view(text).substr(done, kPiece));
  } else {
    term::DisablePaging();
    char stop_key = 0;
    sysop::ShowFile(ArtFile(), "S", "P", stop_key);
  }
  door::FossilFlush();
  door::FossilDeinit();
  term::UseCallerTerminal(false, true);
}

// What the caller gets, read whole once, so that the timed runs check every byte.
std::string Collect(const std::string& words, Workload workload) {
  const auto ends = bench::SocketPair();
  std::string got;
  std::thread reader([&, fd = ends[1]] {
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    close(fd);
  });
  SendDoor(words, workload, ends[0]);
  reader.join();
  return got;
}

double TimeOnce(const std::string& words, Workload workload, const std::string& expected) {
  const auto ends = bench::SocketPair();
  const bench::Drainer drainer = bench::StartDrainer(ends[1], ends[0], expected);
  close(ends[1]);
  const int64_t start = bench::MonotonicNs();
  SendDoor(words, workload, ends[0]);
  const bench::DrainReport result = bench::FinishDrainer(drainer, bench::Path::kDoor, expected.size());
  return static_cast<double>(result.done_ns - start) / 1e9;
}

// ---- Counting --------------------------------------------------------------------------

int SenderMain(const std::string& words, Workload workload, int fd) {
  bench::Mark(bench::kBeginMarker);
  SendDoor(words, workload, fd);
  bench::Mark(bench::kEndMarker);
  return 0;
}

bench::CallCount CountOnce(const std::string& words, Workload workload, const std::string& expected,
                           const std::string& self) {
  const auto ends = bench::SocketPair();
  fcntl(ends[0], F_SETFD, 0);
  const bench::Drainer drainer = bench::StartDrainer(ends[1], ends[0], expected);
  close(ends[1]);
  const bench::TracedSender sender = bench::StartTracedSender(
      self, "bench_caller_profiles.", bench::Path::kDoor,
      {words.empty() ? "bbs" : words.substr(1), WorkloadName(workload), std::to_string(ends[0])});
  close(ends[0]);
  if (!bench::FinishTracedSender(sender)) {
    kill(drainer.pid, SIGKILL);
    waitpid(drainer.pid, nullptr, 0);
    bench::Fail("the traced sender failed");
  }
  bench::CallCount count = bench::ParseTrace(sender.trace);
  unlink(sender.trace.c_str());
  bench::FinishDrainer(drainer, bench::Path::kDoor, expected.size());
  return count;
}

// ---- The asked start-up ----------------------------------------------------------------

// A UTF-8 xterm-style terminal at the other end: each ESC[6n is answered at once, the
// three answers of the door's question as such a terminal gives them.
pid_t StartAnsweringTerminal(int fd, int other) {
  const pid_t pid = fork();
  if (pid < 0) bench::FailErrno("fork");
  if (pid != 0) return pid;
  close(other);
  const char* answers[] = {"\x1b[5;12R", "\x1b[1;2R", "\x1b[1;80R"};
  size_t answered = 0;
  std::string seen;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    seen.append(buffer, static_cast<size_t>(n));
    for (size_t at; answered < 3 && (at = seen.find("\x1b[6n")) != std::string::npos;) {
      seen.erase(0, at + 4);
      const std::string_view answer = answers[answered++];
      if (!bench::WriteFull(fd, answer.data(), answer.size())) _exit(3);
    }
  }
  _exit(0);
}

// The asked start-up alone, as its own process under strace or timed in this one.
void Probe(int fd) {
  StartCaller(fd, ":auto");
  if (term::CallerEmulationName() != "ansi-utf8") bench::Fail("the answering terminal was not taken for UTF-8");
}

int ProbeMain(int fd) {
  bench::Mark(bench::kBeginMarker);
  Probe(fd);
  bench::Mark(bench::kEndMarker);
  door::FossilDeinit();
  return 0;
}

// Round trips in a trace: each time the door wrote to the caller and then waited (a poll
// with a timeout) before it wrote again.
int RoundTrips(const std::string& trace) {
  std::ifstream in(trace);
  int trips = 0;
  bool inside = false, wrote = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find(bench::kBeginMarker) != std::string::npos) inside = true;
    if (line.find(bench::kEndMarker) != std::string::npos) break;
    if (!inside) continue;
    const bool write = line.find(" sendto(") != std::string::npos || line.find(" write(") != std::string::npos;
    const bool poll = line.find(" poll(") != std::string::npos || line.find(" ppoll(") != std::string::npos;
    if (write) wrote = true;
    if (poll && wrote && line.find(", 0)") == std::string::npos && line.find("tv_nsec=0}") == std::string::npos) {
      ++trips;
      wrote = false;
    }
  }
  return trips;
}

struct ProbeFigures {
  int round_trips = 0;
  double probe_us = 0, ping_us = 0;
};

ProbeFigures MeasureProbe(const std::string& self, bool count) {
  ProbeFigures figures;
  std::vector<double> probes, pings;
  for (int i = 0; i < kProbeRuns; ++i) {
    auto ends = bench::SocketPair();
    const pid_t terminal = StartAnsweringTerminal(ends[1], ends[0]);
    close(ends[1]);
    const int64_t start = bench::MonotonicNs();
    Probe(ends[0]);
    probes.push_back(static_cast<double>(bench::MonotonicNs() - start) / 1e3);
    door::FossilDeinit();
    waitpid(terminal, nullptr, 0);
    // One byte there and back on the same kind of link, for the scale.
    ends = bench::SocketPair();
    const pid_t echo = fork();
    if (echo == 0) {
      close(ends[0]);
      char c;
      while (read(ends[1], &c, 1) == 1 && bench::WriteFull(ends[1], &c, 1)) {
      }
      _exit(0);
    }
    close(ends[1]);
    char c = 'x';
    const int64_t ping = bench::MonotonicNs();
    if (!bench::WriteFull(ends[0], &c, 1) || !bench::ReadFull(ends[0], &c, 1)) bench::Fail("the echo failed");
    pings.push_back(static_cast<double>(bench::MonotonicNs() - ping) / 1e3);
    close(ends[0]);
    waitpid(echo, nullptr, 0);
  }
  std::sort(probes.begin(), probes.end());
  std::sort(pings.begin(), pings.end());
  figures.probe_us = probes[probes.size() / 2];
  figures.ping_us = pings[pings.size() / 2];
  if (count) {
    const auto ends = bench::SocketPair();
    fcntl(ends[0], F_SETFD, 0);
    const pid_t terminal = StartAnsweringTerminal(ends[1], ends[0]);
    close(ends[1]);
    const bench::TracedSender sender =
        bench::StartTracedSender(self, "bench_caller_profiles.", bench::Path::kDoor, {"probe", std::to_string(ends[0])});
    close(ends[0]);
    if (!bench::FinishTracedSender(sender)) bench::Fail("the traced start-up failed");
    waitpid(terminal, nullptr, 0);
    figures.round_trips = RoundTrips(sender.trace);
    unlink(sender.trace.c_str());
  }
  return figures;
}

// ---- Report ----------------------------------------------------------------------------

int BenchMain(const bench::Options& options, const std::string& self) {
  ansi::AnsiStart();
  bool missed = false;
  std::printf("caller profiles: utf8 against bbs, 1 MiB of door output each, to a socket caller\n");
  for (Workload workload : {Workload::kList, Workload::kFile}) {
    const std::string bbs = Collect("", workload);
    const std::string utf8 = Collect(":utf8", workload);
    std::printf("  %s: %s, the caller gets %zu bytes (bbs) and %zu (utf8)\n", WorkloadName(workload),
                workload == Workload::kList ? "80-byte pieces of list rows through DoorWrite"
                                            : "ANSI art through the sysop's file display",
                bbs.size(), utf8.size());
    if (options.time) {
      double best_bbs = 1e9, best_utf8 = 1e9;
      for (int i = 0; i < options.runs; ++i) {
        best_bbs = std::min(best_bbs, TimeOnce("", workload, bbs));
        best_utf8 = std::min(best_utf8, TimeOnce(":utf8", workload, utf8));
      }
      const double share = best_bbs / best_utf8;
      const bool holds = share >= kMinShareOfBbs;
      std::printf("    throughput (best of %d)  bbs %8.2f MiB/s   utf8 %8.2f MiB/s\n", options.runs, 1 / best_bbs,
                  1 / best_utf8);
      std::printf("    target: utf8 at least %.0f %% of bbs ...... %s (%.1f %%)\n", kMinShareOfBbs * 100,
                  bench::Verdict(holds), share * 100);
      missed |= !holds;
    }
    if (options.count) {
      const bench::CallCount b = CountOnce("", workload, bbs, self);
      const bench::CallCount u = CountOnce(":utf8", workload, utf8, self);
      const double kib = kTotal / 1024.0;
      const bool holds = u.total <= b.total;
      std::printf("    system calls (strace)  bbs %6llu = %.3f per KiB   utf8 %6llu = %.3f per KiB\n",
                  static_cast<unsigned long long>(b.total), b.total / kib, static_cast<unsigned long long>(u.total),
                  u.total / kib);
      std::printf("    utf8 calls: %s\n", bench::Breakdown(u).c_str());
      std::printf("    target: utf8 no more calls per KiB of output than bbs ...... %s\n", bench::Verdict(holds));
      missed |= !holds;
    }
  }
  const ProbeFigures probe = MeasureProbe(self, options.count);
  std::printf("  auto: a UTF-8 terminal that answers; the asked start-up %.0f us (median of %d), one byte there\n",
              probe.probe_us, kProbeRuns);
  std::printf("        and back on the same link %.0f us\n", probe.ping_us);
  if (options.count) {
    const bool holds = probe.round_trips <= 1;
    std::printf("    round trips (strace): %d\n", probe.round_trips);
    std::printf("    target: at most one round trip ...... %s\n", bench::Verdict(holds));
    missed |= !holds;
  }
  return missed ? 1 : 0;
}

Workload ParseWorkload(std::string_view name) {
  if (name == "list") return Workload::kList;
  if (name == "file") return Workload::kFile;
  bench::Fail("no workload named " + std::string(name));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "--send" && args[2] == "probe") return ProbeMain(std::atoi(args[3].data()));
  if (args.size() == 5 && args[0] == "--send") {
    ansi::AnsiStart();
    const std::string words = args[2] == "bbs" ? "" : ":" + std::string(args[2]);
    return SenderMain(words, ParseWorkload(args[3]), std::atoi(args[4].data()));
  }
  // A timed run takes one to five milliseconds, which the machine's scheduling moves by a
  // fifth either way: the best of 5 said 63 to 93 % for the same list, the best of 15 84 to 92.
  return BenchMain(bench::ParseOptions(args, 15), bench::SelfPath());
}
