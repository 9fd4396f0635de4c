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
#include <sys/wait.h>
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

#include "ansi/ansi_display.h"
#include "ansi_art.h"
#include "bench_support.h"
#include "door/drop_files.h"
#include "door/fossil_link.h"
#include "door_against_raw.h"
#include "door_visit.h"
#include "platform/clock.h"
#include "platform/multitasker.h"
#include "term/paging.h"
#include "sysop/sysop_functions.h"
#include "term/time_watch.h"

namespace {

constexpr size_t kTotal = 1 << 20;
constexpr size_t kRawBlock = 4096;
constexpr double kMaxCallsPerKib = 1.0;
constexpr double kMinShareOfRaw = 0.25;

using bench::Path;

// ---- The file --------------------------------------------------------------------------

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

// The door's side of a visit whose caller is on COM1 at the socket, the display as the
// sysop's key starts it (paging off); the driver closes the descriptor at deinit.
IdleCount SendDoor(int fd, const std::string& file) {
  if (!bench::StartRemoteAnsiCaller(fd)) bench::Fail(bench::NoDriverAt(fd));
  bench::QuietTimeWatch();
  term::DisablePaging();
  IdleWatch& watch = Watch();
  const IdleCount before{watch.idles, watch.idle_ns};
  char stop_key = 0;
  sysop::ShowFile(file, "S", "P", stop_key);
  const IdleCount after{watch.idles, watch.idle_ns};
  if (stop_key != 0) bench::Fail("the display ended with stop key " + std::to_string(stop_key) + " that nobody sent");
  door::FossilFlush();
  door::FossilDeinit();
  return {after.idles - before.idles, after.idle_ns - before.idle_ns};
}

IdleCount Send(Path path, int fd, const std::string& file, std::string_view art) {
  if (path == Path::kDoor) return SendDoor(fd, file);
  bench::SendRaw(fd, art, kRawBlock);
  return {};
}

// ---- Timing ----------------------------------------------------------------------------

struct Run {
  double seconds = 0;
  IdleCount idle;
};

// Seconds from the sender's first step until the drainer holds the last byte.
Run TimeOnce(Path path, const std::string& file, const std::string& art) {
  const auto ends = bench::SocketPair();
  const bench::Drainer drainer = bench::StartDrainer(ends[1], ends[0], art);
  close(ends[1]);
  const int64_t start = bench::MonotonicNs();
  const IdleCount idle = Send(path, ends[0], file, art);
  const bench::DrainReport result = bench::FinishDrainer(drainer, path, art.size());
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

// The sender of a counting run, started under strace by CountOnce; its idle count goes to
// `report_fd`.
int SenderMain(Path path, int fd, const std::string& file, int report_fd) {
  const std::string art = ReadFile(file);
  bench::Mark(bench::kBeginMarker);
  const IdleCount idle = Send(path, fd, file, art);
  bench::Mark(bench::kEndMarker);
  if (!bench::WriteFull(report_fd, &idle, sizeof idle)) bench::FailErrno("idle report");
  close(report_fd);
  return 0;
}

// The calls of a counting run and the idles its sender counted.
struct CountedRun {
  bench::CallCount calls;
  IdleCount idle;
};

CountedRun CountOnce(Path path, const std::string& file, const std::string& art, const std::string& self) {
  const auto ends = bench::SocketPair();
  // The drainer stays outside the trace; the traced sender gets the socket and the report
  // pipe.
  const bench::Drainer drainer = bench::StartDrainer(ends[1], ends[0], art);
  close(ends[1]);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) bench::FailErrno("pipe2");
  fcntl(ends[0], F_SETFD, 0);
  fcntl(report[1], F_SETFD, 0);
  const bench::TracedSender sender = bench::StartTracedSender(
      self, "bench_display_file.trace.", path, {std::to_string(ends[0]), file, std::to_string(report[1])});
  close(ends[0]);
  close(report[1]);
  IdleCount idle;
  const bool reported = bench::ReadFull(report[0], &idle, sizeof idle);
  close(report[0]);
  if (!bench::FinishTracedSender(sender) || !reported) {
    kill(drainer.pid, SIGKILL);
    waitpid(drainer.pid, nullptr, 0);
    unlink(sender.trace.c_str());
    bench::Fail(std::string("the traced ") + bench::PathName(path) + " sender failed");
  }
  // A trace without its markers stays behind for a look; the error names it.
  CountedRun count{bench::ParseTrace(sender.trace), idle};
  unlink(sender.trace.c_str());
  bench::FinishDrainer(drainer, path, art.size());
  return count;
}

// ---- Report ----------------------------------------------------------------------------

// The display never waits for a key it was not sent.
bool ReportIdle(const char* where, const IdleCount& idle) {
  const bool holds = idle.idles == 0;
  std::printf("  target: no idle sleep during the display (%s) ... %s (%llu idles, %.3f s in them)\n", where,
              bench::Verdict(holds), static_cast<unsigned long long>(idle.idles),
              static_cast<double>(idle.idle_ns) / 1e9);
  return holds;
}

int BenchMain(const bench::Options& options, const std::string& self) {
  const std::string art = bench::AnsiArt(kTotal, 0xD1B54A32D192ED03ull);
  const std::string file = WriteArtFile(art);
  const double kib = static_cast<double>(art.size()) / 1024;
  std::printf("display file: %zu bytes of ANSI art shown by ShowFile (stop keys \"S\", paging off) to a socket caller\n",
              art.size());
  std::printf("              against %zu-byte writes of the same bytes to the socket\n", kRawBlock);
  bool missed = false;

  if (options.count) {
    const CountedRun door = CountOnce(Path::kDoor, file, art, self);
    const CountedRun raw = CountOnce(Path::kRaw, file, art, self);
    const std::string polls =
        "  door polls that could wait (timeout not 0): " + std::to_string(door.calls.waiting_polls);
    missed |= !bench::ReportCalls(door.calls, raw.calls, kib, kMaxCallsPerKib, polls);
    missed |= !ReportIdle("traced", door.idle);
  }

  if (options.time) {
    ansi::AnsiStart();
    const Timing timing = TimeBoth(file, art, options.runs);
    char slowest[64];
    std::snprintf(slowest, sizeof slowest, " (slowest run %.1f ms)", timing.door_worst_s * 1e3);
    missed |= !bench::ReportThroughput(options.runs, timing.door_mib_s, timing.raw_mib_s, kMinShareOfRaw, slowest);
    missed |= !ReportIdle("timed runs", timing.idle);
  }
  return missed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseMultitasker(&Watch());
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "--send") {
    ansi::AnsiStart();
    return SenderMain(bench::ParsePath(args[1]), std::atoi(args[2].data()), std::string(args[3]),
                      std::atoi(args[4].data()));
  }
  return BenchMain(bench::ParseOptions(args), bench::SelfPath());
}
